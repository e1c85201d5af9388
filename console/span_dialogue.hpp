// The questions on time spans: the averaging window of the IV programs and
// the rf cycles of the sampling programs, with the header they share.
#pragma once

#include "data_file.hpp"
#include "dialogue.hpp"
#include "normalized_model.hpp"
#include "rf_sampling.hpp"
#include "sweeps.hpp"
#include "voltage_average.hpp"

namespace jj {

// "Tempo su cui mediare (rad) ? ", "Tempo da scartare come transiente (rad) ? "
// and the echo of both spans in mesh steps (the group's title and unit lines
// are the program's).
AveragingSpans ask_averaging_spans(Dialogue& dialogue, double h);

// The rf-cycle block: `title`, the length of one cycle, the cycles to discard
// and to record, and the echo of both spans in whole mesh steps;
// `recorded_check` lets a program add its own condition on the recorded
// cycles.
RfRecording ask_rf_cycles(Dialogue& dialogue, const char* title, double T_rf, double h,
                          const AnswerCheck<int>& recorded_check = {});

// The header of a sweep sampled per rf period (jj_scatter, jj_lyap): the
// date, `title`, the method, the parameters, the recording and transient
// spans, the current range and the number of sweeps as read, then the start
// of the simulation.
void write_sampled_sweep_header(DataFile& file, const char* title, const char* method,
                                const NormalizedParams& params, double h,
                                const RfRecording& rf, const SweepPlan& plan);

}  // namespace jj
