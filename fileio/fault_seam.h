// A seam for tests: makes chosen file steps fail as if the system had refused them.
// Disarmed (the default) it costs one branch per step.
#pragma once

#include <string>

namespace perekod {

enum class FileOp { Open, Read, Write, Close };

struct FaultPlan {
    FileOp op = FileOp::Write;
    std::string path;         // the file whose steps count; empty: every file
    unsigned nth = 1;         // the step, counted from 1, that fails first
    int error = 0;            // the errno it fails with
    bool persistent = false;  // every later matching step fails too
};

// Arms the seam (replacing an earlier plan) and resets its counter.
void ArmFault(const FaultPlan& plan);
void DisarmFault();
// How many matching steps were seen since the seam was armed.
unsigned FaultStepsSeen();

namespace detail {
extern bool g_fault_armed;
int InjectedError(FileOp op, const std::string& path);
}  // namespace detail

// The errno this step must fail with, or 0.
inline int InjectedError(FileOp op, const std::string& path) {
    return detail::g_fault_armed ? detail::InjectedError(op, path) : 0;
}

}  // namespace perekod
