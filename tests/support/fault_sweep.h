// What the failure sweeps share: their text, step names, the faults they make, and the loop
// that fails each step of one kind in turn, once and from then on.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>

#include "fileio/fault_seam.h"

namespace perekod {

// Windows-1251 text, exactly `size` bytes, `words_per_line` words to a CR LF line.
inline std::string SweepText(std::size_t size, std::size_t words_per_line) {
    static const char* const kWords[] = {
        "\xCF\xF0\xE8\xE2\xE5\xF2,",  // Привет,
        "\xEC\xE8\xF0!",              // мир!
        "\xD1\xFA\xE5\xF8\xFC",       // Съешь
        "\xE5\xF9\xB8",               // ещё
        "\xFD\xF2\xE8\xF5",           // этих
        "\xEC\xFF\xE3\xEA\xE8\xF5",   // мягких
        "\xE1\xF3\xEB\xEE\xEA,",      // булок,
        "\xF7\xE0\xFE.",              // чаю.
    };
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += kWords[i % 8];
        text += (i % words_per_line == words_per_line - 1) ? "\r\n" : " ";
    }
    text.resize(size);
    return text;
}

inline const char* OpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Read:
            return "read";
        case FileOp::Write:
            return "write";
        case FileOp::Close:
            return "close";
    }
    return "?";
}

// Every kind of file step, in the order a sweep takes them.
inline constexpr FileOp kSweepOps[] = {FileOp::Open, FileOp::Read, FileOp::Write, FileOp::Close};

// Names the step in test listings.
inline void PrintTo(FileOp op, std::ostream* os) {
    *os << OpName(op);
}

// A sweep case's name in test listings: the input's name and the step kind, as in
// "ThreeBlocksTableRead", from a test-parameter record of (input, FileOp).
struct SweepCaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string op = OpName(std::get<1>(info.param));
        op[0] = static_cast<char>(op[0] - 'a' + 'A');
        return std::string(std::get<0>(info.param).name) + op;
    }
};

// The faults a sweep makes each step fail with, and the message each must give.
struct SweepFault {
    int error;
    const char* message;
};
inline constexpr SweepFault kSweepFaults[] = {{ENOSPC, "Disk full"}, {EIO, "I/O error 1005"}};

// Runs `run` with step `plan.nth` of kind `plan.op` failing; returns the steps the seam saw.
template <class Run>
unsigned RunWithFault(const FaultPlan& plan, Run&& run) {
    ArmFault(plan);
    run();
    const unsigned seen = FaultStepsSeen();
    DisarmFault();
    return seen;
}

// The steps of kind `op` that `run` makes on the file `path` ("": on every file), counted by
// the seam armed past their reach.
template <class Run>
unsigned CountSteps(FileOp op, const std::string& path, Run&& run) {
    return RunWithFault({op, path, UINT_MAX, EIO, false}, run);
}

// Calls check(plan, fault, name) for each of the `steps` steps of kind `op`, with each fault,
// failed once and from then on; `name` says which, for a failure's message.
template <class Check>
void ForEachFailure(FileOp op, unsigned steps, Check&& check) {
    for (unsigned n = 1; n <= steps; ++n) {
        for (const SweepFault& fault : kSweepFaults) {
            for (const bool persistent : {false, true}) {
                const std::string name = std::string(OpName(op)) + " step " + std::to_string(n) +
                                         " of " + std::to_string(steps) + ", " + fault.message +
                                         (persistent ? ", from then on" : ", once");
                check(FaultPlan{op, "", n, fault.error, persistent}, fault, name);
            }
        }
    }
}

}  // namespace perekod
