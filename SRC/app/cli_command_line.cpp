#include "app/cli_command_line.h"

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

std::vector<std::string> CliCommandArguments(const CliCommandJob& job) {
    std::vector<std::string> args{"velunor-cli", "--source-host", job.sourceHost};
    for (const std::string& share : job.shares) {
        args.push_back("--share");
        args.push_back(share);
    }
    args.push_back("--source-auth");
    args.push_back(kSourceAuthPlaceholder);
    if (job.sourceSmb1) args.push_back("--source-smb1");
    if (job.destRemote) {
        args.insert(args.end(), {"--dest-host", job.destHost, "--dest-share", job.destShare, "--dest-auth",
                                 kDestAuthPlaceholder});
        // The dialog offers the choice only for one share copied to a share.
        if (!job.perShareFolder && job.shares.size() == 1) args.push_back("--no-share-folder");
    } else {
        args.push_back("--dest-dir");
        args.push_back(job.destFolder);
    }
    if (job.forceFullCopy) args.push_back("--force-full-copy");
    if (job.copyAcl) args.push_back("--copy-acl");
    if (job.recordCopiedFiles) args.push_back("--record-copied-files");
    if (job.mirror) args.push_back("--mirror");
    for (const std::string& pattern : job.excludePatterns) args.insert(args.end(), {"--exclude", pattern});
    if (job.folderTimes) args.push_back("--folder-times");
    if (!job.bandwidthLimit.empty()) args.insert(args.end(), {"--bwlimit", job.bandwidthLimit});
    if (job.preview)
        args.push_back("--dry-run");
    else if (job.repeat && !job.forceFullCopy)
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

std::string CliCommandLine(const CliCommandJob& job) {
    std::string line;
    for (const std::string& argument : CliCommandArguments(job)) {
        if (!line.empty()) line += ' ';
        line += ShellQuoted(argument);
    }
    return line;
}

}  // namespace velunor
