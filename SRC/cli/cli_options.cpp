/*
 * Turns the argument list into a CliOptions, or into a one-line reason why it cannot.
 * ParseCliOptions first collects: switches set a bool through a pointer, options with a value go
 * through a small function, and numbers, the rate and the schedule stay text. Combinations and
 * ranges are checked after the last argument, so --max-passes may stand before --repeat. The job
 * is built in a local CliOptions and reaches the caller only on success. The usage text lives here
 * too, and static assertions tie some of its numbers to the constants.
 */
#include "cli/cli_options.h"

#include "net/host_text.h"

#include "engine/copy/byte_rate.h"
#include "engine/job/job_checks.h"
#include "engine/base/name_patterns.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

namespace velunor::cli {

// A changed constant stops the build here, as a reminder to change the "default 10" in CliUsage
// along with this line.
static_assert(kDefaultMaxPasses == 10, "the usage text names the default pass limit");
static_assert(kDefaultParallelCopies == 32 && kMaxParallelCopies == 64 && kStartInFlight == 4,
              "the usage text names the copy limits");

// The ranges and exit codes are written out by hand: 0 to 1440 minutes repeats
// kMaxReconnectMinutes, and the last line repeats the ExitCode values of copy_command.h, so a
// change to either belongs here as well.
const char* CliUsage() {
    return "usage:\n"
           "  velunor-cli --source-host HOST --share NAME [--share NAME ...] --source-auth FILE\n"
           "              (--dest-dir DIR | --dest-host HOST --dest-share NAME --dest-auth FILE)\n"
           "              [--no-share-folder] [--force-full-copy] [--copy-acl] [--record-copied-files]\n"
           "              [--repeat [--max-passes N]] [--schedule \"YYYY/MM/DD HH:MM\"] [--log-folder DIR] [--yes]\n"
           "              [--parallel N] [--reconnect-minutes N] [--source-smb1] [--dry-run]\n"
           "              [--mirror [--max-delete N]] [--exclude PATTERN ...] [--folder-times]\n"
           "              [--bwlimit RATE]\n"
           "  velunor-cli --verify [--verify-content] --source-host HOST --share NAME [...] --source-auth FILE\n"
           "              (--dest-dir DIR | --dest-host HOST --dest-share NAME --dest-auth FILE)\n"
           "              [--no-share-folder] [--log-folder DIR] [--parallel N] [--source-smb1]\n"
           "              [--exclude PATTERN ...]\n"
           "  velunor-cli --list-shares HOST --auth FILE [--source-smb1]\n"
           "  velunor-cli --discover\n"
           "  velunor-cli --version | --help\n"
           "Auth files hold 'username = ...', 'password = ...' and optionally 'domain = ...'.\n"
           "--repeat runs passes until one finds no difference, at most --max-passes (default 10).\n"
           "--dry-run walks, decides and logs as a copy does (the result log says it was a preview)\n"
           "and writes nothing at the destination; it cannot be combined with --repeat or --verify.\n"
           "--parallel N copies at most N files at once (1 to 64, default 32): a pass starts\n"
           "with 4 and doubles while that makes it faster; the log keeps the order of one copy\n"
           "at a time. 1 copies one file after another.\n"
           "--reconnect-minutes N waits up to N minutes (0 to 1440, default 5) for a connection\n"
           "that went away (a server that restarts) before the file or folder is an error.\n"
           "SIGTERM and a first Ctrl-C stop gracefully; a second Ctrl-C stops at once.\n"
           "--source-smb1 lets the source host be an old one that speaks only SMB1 (NT1),\n"
           "which has no encryption and is unsafe: use it only to move data off such a host.\n"
           "--verify compares every file and folder with the destination and writes a verify log\n"
           "(sizes and last-write times; --verify-content also the content of both sides, N files\n"
           "at once as --parallel N copies them, in the same log order); it exits 0 only when\n"
           "nothing differs.\n"
           "--mirror removes from the destination, in every folder listed whole on both sides,\n"
           "what the source no longer has (names compared as the destination compares them);\n"
           "--max-delete N stops removing after N entries in a run (each further one is an error).\n"
           "--exclude PATTERN leaves out every file and folder whose name matches the glob\n"
           "(*, ?, [...], any case), or whose path below the share does when it holds \\ or /;\n"
           "an excluded folder is not entered, and --verify leaves the same entries out.\n"
           "--folder-times gives each destination folder its source folder's times.\n"
           "--bwlimit RATE keeps all the copies together to RATE bytes a second read from the\n"
           "sources (500K, 20M, 1.5G; K = 1024); listings are not slowed.\n"
           "Exit codes: 0 done, 1 error, 2 stopped, 3 refused before copying, 64 bad arguments.\n";
}

// Writes `seconds` only on success. The text is read as local time, and a time already past is
// accepted here.
bool ParseScheduleTime(const std::string& text, long long& seconds) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char tail = 0;
    // The extra %c catches trailing text: "2024/05/01 10:30" fills five fields and passes,
    // "2024/05/01 10:30x" fills six and is refused, and a missing minute fills four. The widths
    // are upper limits, so "2024/5/1 9:05" passes too.
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &tail) != 5)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    const int64_t t = LocalTimeToSeconds(year, month, day, hour, minute);
    if (t == -1) return false;
    // mktime normalises 2024/02/31 into March: refuse such dates instead.
    std::time_t asTime = static_cast<std::time_t>(t);
    // tm_mon counts from 0, hence month - 1. For 2024/02/31 the way back gives day 2 of month
    // index 2, against the 31 and 1 asked for.
    std::tm back{};
    if (!localtime_r(&asTime, &back) || back.tm_mday != day || back.tm_mon != month - 1) return false;
    seconds = static_cast<long long>(t);
    return true;
}

namespace {

// Both limits have at most seven digits, the longest text ParseCount reads; a limit of eight
// digits needs its length test raised too.
constexpr int kMaxPassesLimit = 1000000;
constexpr int kMaxDeleteLimit = 9999999;

// Digits only: no sign, no blanks, no hexadecimal, no overflow.
// A day: longer than any reboot, short enough that a dead host ends a run.
constexpr int kMaxReconnectMinutes = 1440;

// Reads a whole number from 1 to `highest` and leaves `count` alone on failure. Zero is refused,
// so callers that accept 0 compare the text with "0" before they call. Leading zeros count towards
// the length: "007" gives 7, "00000007" is too long.
bool ParseCount(const std::string& text, int highest, int& count) {
    // Seven digits reach 9999999 at most, so the sum below cannot overflow even a 32-bit long.
    if (text.empty() || text.size() > 7) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > highest) return false;
    count = static_cast<int>(value);
    return true;
}

// Faults without a case of their own end at the last line, so a new PatternFault value still
// yields a sentence, if a general one.
const char* PatternFaultReason(PatternFault fault) {
    switch (fault) {
        case PatternFault::UnclosedClass: return "a \"[\" has no closing \"]\"";
        case PatternFault::BadPathPart: return "a path with an empty part, \".\" or \"..\" matches nothing below the share";
        default: break;
    }
    return "the pattern names nothing";
}

// A pattern that cannot be used is refused before anything starts, named as given.
bool PatternsUsable(const std::vector<std::string>& patterns, std::string& error) {
    // The parsed patterns are dropped: this is a trial run of the parser, and the job keeps the
    // texts as given.
    NamePatterns parsed;
    PatternError bad;
    if (NamePatterns::Parse(patterns, parsed, bad)) return true;
    error = "--exclude \"" + bad.pattern + "\": " + PatternFaultReason(bad.fault);
    return false;
}

}  // namespace

// Returns at the first problem it meets, with `error` set and `out` untouched. --help and
// --version win over everything after them, but an unknown argument before them has already been
// reported by then.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error) {
    CliOptions o;
    JobDescription& job = o.job;
    bool sawList = false, sawDiscover = false, noShareFolder = false;
    std::vector<std::string> shares;
    // Kept as text to tell "not given" from any value, and to be judged once --repeat, --mirror
    // and --verify are known.
    std::optional<std::string> scheduleText;
    std::optional<std::string> maxPassesText;
    std::optional<std::string> parallelText;
    std::optional<std::string> reconnectText;
    std::optional<std::string> maxDeleteText;
    std::optional<std::string> bandwidthText;
    // The pointers lead into `o` and this function's locals, so `o` must stay where it is until
    // the loop is done.
    std::map<std::string, bool*> flags = {
        {"--no-share-folder", &noShareFolder},       {"--force-full-copy", &job.forceFullCopy},
        {"--copy-acl", &job.copyAcl},                {"--record-copied-files", &job.recordCopiedFiles},
        {"--repeat", &job.repeat.repeat},            {"--yes", &o.assumeYes},
        {"--source-smb1", &job.sourceSmb1},          {"--verify", &o.verify},
        {"--verify-content", &o.verifyContent},      {"--dry-run", &job.preview},
        {"--mirror", &job.mirror},                   {"--folder-times", &job.folderTimes},
    };
    // An option that holds one value keeps the last one given, while --share and --exclude add up.
    std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--source-host", [&](const std::string& v) { job.sourceHost = v; }},
        {"--share", [&](const std::string& v) { shares.push_back(v); }},
        {"--source-auth", [&](const std::string& v) { o.sourceAuthFile = v; }},
        {"--dest-dir", [&](const std::string& v) { job.destDir = v; }},
        {"--dest-host", [&](const std::string& v) { job.destHost = v; }},
        {"--dest-share", [&](const std::string& v) { job.destShare = v; }},
        {"--dest-auth", [&](const std::string& v) { o.destAuthFile = v; }},
        {"--schedule", [&](const std::string& v) { scheduleText = v; }},
        {"--log-folder", [&](const std::string& v) { job.logFolder = v; }},
        {"--list-shares", [&](const std::string& v) { o.listHost = v; sawList = true; }},
        {"--auth", [&](const std::string& v) { o.listAuthFile = v; }},
        {"--max-passes", [&](const std::string& v) { maxPassesText = v; }},
        {"--parallel", [&](const std::string& v) { parallelText = v; }},
        {"--reconnect-minutes", [&](const std::string& v) { reconnectText = v; }},
        {"--max-delete", [&](const std::string& v) { maxDeleteText = v; }},
        {"--exclude", [&](const std::string& v) { job.excludePatterns.push_back(v); }},
        {"--bwlimit", [&](const std::string& v) { bandwidthText = v; }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested only where an option is expected: in "--share --help" the loop has already taken
        // "--help" as the share's name.
        if (a == "--help" || a == "-h") {
            out = CliOptions{};
            out.mode = CliMode::Help;
            return true;
        }
        if (a == "--version") {
            out = CliOptions{};
            out.mode = CliMode::Version;
            return true;
        }
        if (a == "--discover") {
            sawDiscover = true;
            continue;
        }
        // Switches match whole arguments only. "--yes=1" misses this table, is split below and
        // ends as an unknown argument.
        if (auto f = flags.find(a); f != flags.end()) {
            *f->second = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        // Splits at the first "=", so "--exclude=a=b" gives the pattern "a=b". In the separate
        // form, "--exclude a=b", the value is not split, because it is consumed together with its
        // option.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        auto v = valued.find(name);
        if (v == valued.end()) {
            error = "unknown argument: " + a;
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        // Covers both "--share=" and an empty argument. The checks further down rely on it: an
        // empty string there means that the option was not given.
        if (value.empty()) {
            error = name + " needs a non-empty value";
            return false;
        }
        v->second(value);
    }

    if (sawDiscover + sawList > 1) {
        error = "--discover and --list-shares cannot be combined";
        return false;
    }
    // Discovery needs no host or account, so the job checks below are skipped and other known
    // options are accepted without being judged.
    if (sawDiscover) {
        o.mode = CliMode::Discover;
        out = o;
        return true;
    }
    if (sawList) {
        if (o.listAuthFile.empty()) {
            error = "--list-shares needs --auth FILE";
            return false;
        }
        if (!IsAcceptedHostText(o.listHost)) {
            error = "--list-shares takes a host name, NetBIOS name or IP address";
            return false;
        }
        o.mode = CliMode::ListShares;
        out = o;
        return true;
    }
    if (job.sourceHost.empty()) { error = "--source-host is required"; return false; }
    // The same rules as the desktop's host fields, before any connection is tried.
    for (const auto& [option, host] : {std::pair<const char*, const std::string&>{"--source-host", job.sourceHost},
                                       {"--dest-host", job.destHost}}) {
        if (!host.empty() && !IsAcceptedHostText(host)) {
            error = std::string(option) + " takes a host name, NetBIOS name or IP address";
            return false;
        }
    }
    if (shares.empty()) { error = "at least one --share is required"; return false; }
    if (o.sourceAuthFile.empty()) { error = "--source-auth is required"; return false; }
    bool local = !job.destDir.empty();
    // One of the three is enough to count as a remote attempt, so a half-written one gets the
    // precise message below rather than the general one.
    bool remote = !job.destHost.empty() || !job.destShare.empty() || !o.destAuthFile.empty();
    // Equal means neither or both: "--dest-dir /data --dest-share x" makes both true and is
    // refused, as is a command line with no destination at all.
    if (local == remote) {
        error = "give either --dest-dir or --dest-host with --dest-share and --dest-auth";
        return false;
    }
    if (remote && (job.destHost.empty() || job.destShare.empty() || o.destAuthFile.empty())) {
        error = "a remote destination needs --dest-host, --dest-share and --dest-auth";
        return false;
    }
    if (local && job.destDir[0] != '/') {
        error = "--dest-dir must be an absolute folder";
        return false;
    }
    // Must come before the checks of o.verify, or --verify-content alone would slip past them and
    // could be combined with options of a copy.
    if (o.verifyContent) o.verify = true;
    // A dry run changes nothing, so another pass would find the same; a verify writes nothing anyway.
    if (job.preview && job.repeat.repeat) {
        error = "--dry-run cannot be combined with --repeat";
        return false;
    }
    if (job.preview && o.verify) {
        error = "--dry-run cannot be combined with --verify";
        return false;
    }
    if (o.verify && (job.repeat.repeat || job.forceFullCopy || job.copyAcl || job.recordCopiedFiles || scheduleText)) {
        // A verify copies nothing: options of a copy would be silently ignored.
        error = "--verify cannot be combined with options of a copy";
        return false;
    }
    // These three also act only on a copy; --exclude and --parallel are absent from both lists
    // because a verify uses them.
    if (o.verify && (job.mirror || job.folderTimes || bandwidthText)) {
        error = "--verify cannot be combined with options of a copy";
        return false;
    }
    if (!PatternsUsable(job.excludePatterns, error)) return false;
    if (maxDeleteText) {
        int count = 0;
        if (!job.mirror) {
            error = "--max-delete needs --mirror";
            return false;
        }
        // ParseCount starts at 1, so "0" is let through by itself and leaves `count` at 0: a limit
        // of no removals at all.
        if (*maxDeleteText != "0" && !ParseCount(*maxDeleteText, kMaxDeleteLimit, count)) {
            error = "--max-delete takes a whole number of entries from 0 to " + std::to_string(kMaxDeleteLimit);
            return false;
        }
        job.maxDelete = count;
    }
    if (job.repeat.repeat && job.forceFullCopy) {
        // A forced full copy finds differences on every pass, so it would never end.
        error = "--repeat cannot be combined with --force-full-copy";
        return false;
    }
    if (maxPassesText) {
        if (!job.repeat.repeat) {
            error = "--max-passes needs --repeat";
            return false;
        }
        // Writes straight into the job; without --max-passes the default already there stays.
        if (!ParseCount(*maxPassesText, kMaxPassesLimit, job.repeat.maxPasses)) {
            error = "--max-passes takes a whole number of passes from 1 to " + std::to_string(kMaxPassesLimit);
            return false;
        }
    }
    if (parallelText && !ParseCount(*parallelText, kMaxParallelCopies, job.parallelCopies)) {
        error = "--parallel takes a whole number of files from 1 to " + std::to_string(kMaxParallelCopies);
        return false;
    }
    if (reconnectText) {
        int minutes = 0;
        // "0" is let through as above and means no waiting; "1440" is the highest accepted, and
        // "1441" fails.
        if (*reconnectText != "0" && !ParseCount(*reconnectText, kMaxReconnectMinutes, minutes)) {
            error = "--reconnect-minutes takes a whole number of minutes from 0 to " +
                    std::to_string(kMaxReconnectMinutes);
            return false;
        }
        job.reconnectMinutes = static_cast<uint32_t>(minutes);
    }
    if (bandwidthText && !ParseByteRate(*bandwidthText, job.bandwidthLimit)) {
        error = "--bwlimit takes bytes a second above 0 and at most 1024G, as 500K, 20M or 1.5G (K = 1024)";
        return false;
    }
    if (scheduleText) {
        long long scheduled = 0;
        if (!ParseScheduleTime(*scheduleText, scheduled)) {
            error = "--schedule takes a local time as \"YYYY/MM/DD HH:MM\"";
            return false;
        }
        job.scheduledTime = scheduled;
    }
    // The accounts come from the auth files once the arguments stand.
    for (const std::string& name : shares) job.sources.push_back(MakeShare(job.sourceHost, name, "", ""));
    // As in the dialog: only one share to a remote share may go without its folder.
    job.perShareFolder = !(remote && shares.size() == 1 && noShareFolder);
    // A verify travels under Copy as well, told apart by o.verify.
    o.mode = CliMode::Copy;
    out = o;
    return true;
}

}  // namespace velunor::cli
