#pragma once
// velunor-cli --verify: compares each share with its copy and writes a verify log.
#include <string>
#include <vector>

#include "net/share.h"

namespace velunor::cli {

// `destRoot` in the engine's form; each share is compared with destRoot\share, or
// with destRoot itself when `perShareFolder` is false. Prints the verify log's path
// on stdout and the first differences on stderr. Exit code 0 when nothing differs,
// 1 when something does (or could not be compared), 2 when stopped.
int RunVerify(std::vector<CShare>& sources, const std::string& destRoot, CShare* destShare, bool perShareFolder,
              bool compareContent, const std::string& logFolder);

}  // namespace velunor::cli
