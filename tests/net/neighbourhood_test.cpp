// Host discovery against hosts of a network of its own: one host announced by
// WS-Discovery (smbd with wsdd), one by NetBIOS browsing (smbd with nmbd as the
// local master browser), browsed from a third namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture/samba_config.h"
#include "fixture/samba_fixture.h"
#include "net/discovery_child.h"
#include "net/netns_lab.h"

namespace velunor::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SelfExe() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// A client configuration for the discovering process: NetBIOS on (unlike the
// other tests' one), names resolved by broadcast only, state under the lab.
std::string WriteClientHome(const std::string& root) {
    const std::string home = root + "/client-home";
    const std::string smbDir = home + "/.smb";
    for (const char* sub : {"lock", "state", "cache", "private", "ncalrpc"}) {
        std::filesystem::create_directories(smbDir + "/" + sub);
    }
    std::ofstream(smbDir + "/smb.conf") << "[global]\n"
                                          "workgroup = WORKGROUP\n"
                                          "name resolve order = bcast\n"
                                          "client use kerberos = off\n"
                                          "log level = 0\n"
                                          "lock directory = " << smbDir << "/lock\n"
                                          "state directory = " << smbDir << "/state\n"
                                          "cache directory = " << smbDir << "/cache\n"
                                          "private dir = " << smbDir << "/private\n"
                                          "ncalrpc dir = " << smbDir << "/ncalrpc\n";
    return home;
}

// Where nmbd keeps the browse list of a server with state under `stateDir`.
std::string BrowseListFile(const std::string& stateDir) {
    for (const char* folder : {"lock", "state", "cache"}) {
        const std::string path = stateDir + "/" + folder + "/browse.dat";
        if (std::filesystem::exists(path)) return path;
    }
    return stateDir + "/lock/browse.dat";
}

struct DiscoveryOutput {
    std::vector<std::string> lines;
    int exitCode = -1;
};

// Runs one discovery in a child process inside `ns`.
DiscoveryOutput DiscoverFrom(NamespaceThread& ns, const std::string& home) {
    DiscoveryOutput out;
    CommandResult result;
    const std::string exe = SelfExe();
    ns.Run([&] {
        result = RunCommand({exe}, {std::string(kDiscoveryChildVariable) + "=1", "HOME=" + home}, "", 120000);
    });
    out.exitCode = result.exitCode;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Only the child's message lines; libraries may write other text to stderr.
        if (line.rfind("FOUND ", 0) == 0 || line == "DONE" || line.rfind("OTHER ", 0) == 0) {
            out.lines.push_back(line);
        }
    }
    return out;
}

class NeighbourhoodTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanCreateNamespaces()) GTEST_SKIP() << "network namespaces need root";
        lab_ = NetnsLab::Create();
        ASSERT_TRUE(lab_) << "cannot build the test network";
        home_ = WriteClientHome(lab_->TempRoot());
    }

    // Declared first, destroyed last: servers stop before their namespaces go.
    std::unique_ptr<NetnsLab> lab_;
    std::string home_;
};

TEST_F(NeighbourhoodTest, FindsTheWsdHostAndTheNetbiosHostUnderTheirWorkgroups) {
    NamespaceThread* wsdHost = lab_->AddLeaf("10.231.0.2");
    NamespaceThread* netbiosHost = lab_->AddLeaf("10.231.0.3");
    ASSERT_TRUE(wsdHost && netbiosHost);

    std::unique_ptr<SambaServer> wsdSmbd, netbiosSmbd;
    ChildProcess wsdd, nmbd;
    const std::string nmbdOutput = lab_->TempRoot() + "/nmbd.out";
    netbiosHost->Run([&] {
        SambaServerOptions options;
        options.address = "10.231.0.3";
        options.netbiosName = "NASNB";
        options.workgroup = "NBGROUP";
        options.users = {{"nbuser", "nbpass"}};
        options.shares = {{"pub", "", ""}};
        // Browse lists are served over NT1 and NetBIOS; the host wins the election at once.
        options.extraGlobalConfig =
            "disable netbios = no\nsmb ports = 445 139\nserver min protocol = NT1\n"
            "local master = yes\npreferred master = yes\nos level = 65\ndomain master = no\n"
            "dns proxy = no\n";
        netbiosSmbd = SambaServer::Start(options, lab_->TempRoot());
        if (!netbiosSmbd) return;
        nmbd.Start({"/usr/sbin/nmbd", "--foreground", "--no-process-group", "--debug-stdout",
                    "--configfile=" + netbiosSmbd->ConfigPath()},
                   SambaToolEnv(SambaLayout(netbiosSmbd->StateDir())), nmbdOutput);
    });
    ASSERT_TRUE(netbiosSmbd);
    wsdHost->Run([&] {
        SambaServerOptions options;
        options.address = "10.231.0.2";
        options.netbiosName = "NASWSD";
        options.workgroup = "WSDGROUP";
        options.users = {{"wsduser", "wsdpass"}};
        options.shares = {{"pub", "", ""}};
        wsdSmbd = SambaServer::Start(options, lab_->TempRoot());
        if (!wsdSmbd) return;
        wsdd.Start({"/usr/sbin/wsdd", "--interface", "eth0", "--ipv4only", "--hostname", "NASWSD",
                    "--workgroup", "WSDGROUP", "--shortlog"},
                   {}, lab_->TempRoot() + "/wsdd.out");
    });
    ASSERT_TRUE(wsdSmbd);

    // nmbd needs about half a minute to become the local master browser.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (ReadWhole(nmbdOutput).find("is now a local master browser") == std::string::npos) {
        ASSERT_TRUE(nmbd.Running()) << ReadWhole(nmbdOutput);
        ASSERT_LT(Clock::now(), deadline) << "nmbd did not become local master:\n" << ReadWhole(nmbdOutput);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // smbd serves the browse list from the file nmbd writes after it has won.
    const std::string browseList = BrowseListFile(netbiosSmbd->StateDir());
    while (ReadWhole(browseList).find("NASNB") == std::string::npos) {
        ASSERT_LT(Clock::now(), deadline) << "nmbd wrote no browse list:\n" << ReadWhole(nmbdOutput);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(wsdd.Running()) << ReadWhole(lab_->TempRoot() + "/wsdd.out");

    const DiscoveryOutput found = DiscoverFrom(lab_->Hub(), home_);
    EXPECT_EQ(found.exitCode, 0);
    // WS-Discovery is browsed first, then NetBIOS; each host under its own workgroup
    // is announced once, with its index into the list.
    const std::vector<std::string> expected{"FOUND 0 NASWSD", "FOUND 1 NASNB", "DONE"};
    EXPECT_EQ(found.lines, expected) << ReadWhole(lab_->TempRoot() + "/wsdd.out") << ReadWhole(browseList);

    // The command-line front end prints the same hosts, one per line.
    CommandResult cli;
    lab_->Hub().Run([&] {
        cli = RunCommand({std::string(VELUNOR_BINARY_DIR) + "/velunor-cli", "--discover"}, {"HOME=" + home_}, "",
                         120000);
    });
    EXPECT_EQ(cli.exitCode, 0) << cli.output;
    EXPECT_NE(cli.output.find("NASWSD\nNASNB\n"), std::string::npos) << cli.output;

    wsdd.Stop();
    nmbd.Stop();
}

TEST_F(NeighbourhoodTest, NetworkWithoutBrowsableHostsGivesExactlyOneDoneMessage) {
    // A plain host: it answers neither browse service.
    NamespaceThread* quietHost = lab_->AddLeaf("10.231.0.4");
    ASSERT_TRUE(quietHost);

    const DiscoveryOutput found = DiscoverFrom(lab_->Hub(), home_);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.lines, std::vector<std::string>{"DONE"});
}

}  // namespace
}  // namespace velunor::test
