// The questions and header lines of the programs in normalized units.
#pragma once

#include "data_file.hpp"
#include "dialogue.hpp"
#include "normalized_model.hpp"

namespace jj {

// Printed before every question on currents in units of the critical current.
inline constexpr const char* ic_unit_line = "1 == 1 Ic == 1 corrente critica giunzione Josephson\n";

// The junction-and-bias block: BetaC, Omega1 and I1 (I0 is the program's).
// `omega1_check` lets a program that needs the rf period refuse Omega1 = 0.
void ask_junction_and_bias(Dialogue& dialogue, NormalizedParams& params,
                           const AnswerCheck<double>& omega1_check = {});

// The integration block's opening lines and the mesh length h (positive, finite).
// `program_check` lets a program add its own condition on h, such as the rf
// period holding at least one mesh step.
double ask_mesh_length(Dialogue& dialogue, const AnswerCheck<double>& program_check = {});

// "# BetaC = ..." and "# I1 = ..., Omega1 = ...".
void write_normalized_params(DataFile& file, const NormalizedParams& params);

}  // namespace jj
