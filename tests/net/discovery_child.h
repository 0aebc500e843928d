#pragma once
// Running one host discovery in a child process of the test program (see
// discovery_child.cpp), with a client configuration of the test's choosing.

namespace velunor::test {

inline constexpr const char* kDiscoveryChildVariable = "VELUNOR_DISCOVERY_CHILD";

}  // namespace velunor::test
