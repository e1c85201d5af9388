// Whole runs of jj_bench: its dialogue and two clock lines for every method,
// and the answers that would never let its loop end.
#include "program_runner.hpp"

#include <gtest/gtest.h>

namespace jj::test {
namespace {

// The prompts follow one another with no newline after each "? ", since the answers come from
// input and never appear in the console.
const std::string questions =
    "-- Parametri integrazione numerica --\n"
    "1 == 1 rad == 1/(pulsazione caratteristica di Josephson)\n"
    "Lunghezza di mesh ? "
    "Metodo di integrazione (0 == Runge-Kutta IV, 1 == Adams III, 2 == Adams IV, "
    "3 == Adams-Moulton V, 4 == Adams-Moulton VI) ? "
    "Numero mesh step? ";
// The test expects every clock time in the captured console to read hh:mm:ss, so the comparison
// does not depend on when the run happens.
const std::string clock_lines = "Iniziato. Ore: hh:mm:ss\nFinito. Ore: hh:mm:ss\n";

TEST(JjBench, DialogueAndClockLinesForEveryMethodAndStepCount) {
  for (const char* method : {"0", "1", "2", "3", "4"}) {
    // Step counts of 0 and -5 are accepted: they still give status 0 and both clock lines.
    for (const char* n : {"100000", "0", "-5"}) {
      const ProgramRun run =
          run_program("jj_bench", std::string("0.01\n") + method + "\n" + n + "\n");
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.console, questions + clock_lines) << "method " << method << ", n " << n;
      EXPECT_EQ(run.errors, "");
    }
  }
}

TEST(JjBench, RefusesAnswersThatWouldNeverEnd) {
  struct Case {
    std::string answers, message;
  };
  // Each case pairs the answers with a fragment of the message expected on the error stream. The
  // last two cases cover input that ends early and a count written as 1e3.
  const Case cases[] = {
      {"0\n0\n10\n", "una lunghezza di mesh positiva e finita"},
      {"-0.1\n0\n10\n", "una lunghezza di mesh positiva e finita"},
      {"0.1\n5\n10\n", "valori accettati: 0, 1, 2, 3 e 4"},
      {"1e308\n0\n10\n", "un tempo finito che tau raggiunga sommando h"},
      {"0.1\n0\n", "fine dell'input prima della risposta a \"Numero mesh step?\""},
      {"0.1\n0\n1e3\n", "illeggibile: serve un numero intero"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program("jj_bench", c.answers, "", 20);
    EXPECT_EQ(run.status, 1) << c.answers;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.answers << run.errors;
    // A refused run stops before the start clock line is printed.
    EXPECT_EQ(run.console.find("Iniziato"), std::string::npos);
  }
}

}  // namespace
}  // namespace jj::test
