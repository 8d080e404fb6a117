// Starting a companion or outside program and waiting for it: the worker's jobs
// run tagpeek, vidsonde, the capture and archive programs and the hooks through
// these; the property sheet and script commands reach them through the media fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>
#include <vector>

class ProcessSlot;

// A time-out that never runs out.
inline constexpr std::uint32_t kInfiniteTimeout = 0xFFFFFFFF;
// The most output a captured program may write; a program that writes more is ended.
inline constexpr std::size_t kMaxCaptureBytes = 16u * 1024 * 1024;

// The file a program name stands for: a name without "/" is the file of that
// name in the program folder; a path with "/" is taken as it is (relative ones
// against the program folder). Empty when the program folder is unknown.
std::string ResolveProgramPath(const std::string& program);

// Runs the program with the arguments, each passed as one word (never through a
// shell), in a process group of its own, with the program folder as its working
// folder, standard input from /dev/null, standard output discarded and the normal
// scheduling policy. True only when it ended with exit code 0 within `timeoutMs`.
// On a time-out the whole group is ended (SIGTERM, SIGKILL one second later).
// When it fails (not when a stop through `slot` ended it), the first lines of its
// standard error go to the run log as warnings, after a line for a time-out.
// While the child runs its pid is published in `slot` (when given); the slot is
// empty again when the call returns, whatever the outcome.
bool RunAndWait(ProcessSlot* slot, const std::string& program, const std::vector<std::string>& arguments,
                std::uint32_t timeoutMs);

// As RunAndWait, with standard output and standard error on one pipe, read while
// the child runs so that it never blocks. When the child has ended, what the pipe
// already holds is taken without waiting for descendants that keep it open, and
// the text is cut at the first zero byte. `output` is empty on every failure,
// output above kMaxCaptureBytes included. The caller reads the output, standard
// error included, and reports a failure in its own words; the run log only gets a
// line when the program was ended for its time or for writing too much.
bool RunConsoleCapture(ProcessSlot* slot, const std::string& program, const std::vector<std::string>& arguments,
                       std::uint32_t timeoutMs, std::string& output);

// Starts the program as RunAndWait does (argument list, its own process group,
// the program folder as working folder, output discarded) and returns at once
// with its pid, or -1 when it did not start. The caller must reap it.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);
// StartProgram for a program nobody waits for (a player, another instance): a
// thread of its own reaps the child once it ends. False when it did not start.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);
