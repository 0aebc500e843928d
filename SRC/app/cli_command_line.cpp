#include "app/cli_command_line.h"

#include "engine/copy/byte_rate.h"

namespace velunor {

namespace {

bool IsBareShellCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '_': case '-': case '.': case '/': case ',': case ':': case '@': case '+':
            return true;
        default:
            return false;
    }
}

// The limit in megabytes when that names it exactly ("1.5M"), else in bytes: velunor-cli
// reads either back as the same rate.
std::string RateArgument(uint64_t bytesPerSecond) {
    const std::string megabytes = MegabytesText(bytesPerSecond) + "M";
    uint64_t back = 0;
    if (ParseByteRate(megabytes, back) && back == bytesPerSecond) return megabytes;
    return std::to_string(bytesPerSecond);
}

}  // namespace

std::string ShellQuoted(const std::string& argument) {
    bool bare = !argument.empty();
    for (char c : argument) bare = bare && IsBareShellCharacter(c);
    if (bare) return argument;
    std::string quoted = "'";
    for (char c : argument) {
        // Nothing is special inside single quotes but the quote itself: end the
        // quoted part, give the quote escaped, open a new part.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> CliCommandArguments(const JobDescription& job) {
    std::vector<std::string> args{"velunor-cli", "--source-host", job.sourceHost};
    for (const CShare& share : job.sources) {
        args.push_back("--share");
        args.push_back(share.shareName);
    }
    args.push_back("--source-auth");
    args.push_back(kSourceAuthPlaceholder);
    if (job.sourceSmb1) args.push_back("--source-smb1");
    if (job.RemoteDestination()) {
        args.insert(args.end(), {"--dest-host", job.destHost, "--dest-share", job.destShare, "--dest-auth",
                                 kDestAuthPlaceholder});
        // The dialog offers the choice only for one share copied to a share.
        if (!job.perShareFolder && job.sources.size() == 1) args.push_back("--no-share-folder");
    } else {
        args.push_back("--dest-dir");
        args.push_back(job.destDir);
    }
    if (job.forceFullCopy) args.push_back("--force-full-copy");
    if (job.copyAcl) args.push_back("--copy-acl");
    if (job.recordCopiedFiles) args.push_back("--record-copied-files");
    if (job.mirror) args.push_back("--mirror");
    for (const std::string& pattern : job.excludePatterns) args.insert(args.end(), {"--exclude", pattern});
    if (job.folderTimes) args.push_back("--folder-times");
    if (job.bandwidthLimit != 0) args.insert(args.end(), {"--bwlimit", RateArgument(job.bandwidthLimit)});
    if (job.preview)
        args.push_back("--dry-run");
    else if (job.repeat.repeat && !job.forceFullCopy)
        args.push_back("--repeat");
    if (!job.logFolder.empty()) {
        args.push_back("--log-folder");
        args.push_back(job.logFolder);
    }
    // A scheduled run has nobody to answer the dialog's questions (a destination
    // that holds the earlier copy, an account that may not set owners).
    args.push_back("--yes");
    return args;
}

std::string CliCommandLine(const JobDescription& job) {
    std::string line;
    for (const std::string& argument : CliCommandArguments(job)) {
        if (!line.empty()) line += ' ';
        line += ShellQuoted(argument);
    }
    return line;
}

}  // namespace velunor
