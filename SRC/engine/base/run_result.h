#pragma once
// What a copy pass, and so a job, ended with. The values are fixed: the front ends map
// them to exit codes and log words.
namespace velunor {

enum class RunResult : int { Done = 0, Failed = 1, Stopped = 2 };

}  // namespace velunor
