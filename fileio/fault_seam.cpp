/*
 * Counts the steps that match one global plan; disarming only clears the flag, so the count stays
 * readable.
 */
#include "fileio/fault_seam.h"

namespace perekod {
namespace {
FaultPlan g_plan;
unsigned g_seen = 0;
}  // namespace

namespace detail {
bool g_fault_armed = false;

int InjectedError(FileOp op, const std::string& path) {
    if (op != g_plan.op || (!g_plan.path.empty() && path != g_plan.path)) return 0;
    ++g_seen;
    // With nth 3, steps 1 and 2 pass and 3 fails; persistent also fails 4 onwards.
    if (g_seen == g_plan.nth || (g_plan.persistent && g_seen > g_plan.nth)) return g_plan.error;
    return 0;
}
}  // namespace detail

void ArmFault(const FaultPlan& plan) {
    g_plan = plan;
    g_seen = 0;
    detail::g_fault_armed = true;
}

void DisarmFault() {
    detail::g_fault_armed = false;
}

unsigned FaultStepsSeen() {
    return g_seen;
}

}  // namespace perekod
