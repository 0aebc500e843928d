#include "engine/worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/reconnect.h"
#include "platform/smb_protocol_range.h"
#include "platform/smb_session.h"

namespace velunor {

namespace {

// Far above any request (paths and the connection table), far below harm.
constexpr uint32_t kMaxFrame = 4 * 1024 * 1024;
constexpr int kSendTimeoutMs = 1000;

class Writer {
public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    void Text(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        out_ += s;
    }
    void Info(const platform::FileInfo& info) {
        U32(info.attributes);
        U64(info.size);
        U64(info.times.creation);
        U64(info.times.lastAccess);
        U64(info.times.lastWrite);
        U64(info.fileId);
    }
    void OptionalInfo(const std::optional<platform::FileInfo>& info) {
        U8(info ? 1 : 0);
        if (info) Info(*info);
    }
    void Destination(const platform::DestinationState& state) {
        U8(state.Known() ? 1 : 0);
        OptionalInfo(state.File());
    }
    void Options(const CopyOptions& options) {
        U8(options.forceFullCopy ? 1 : 0);
        U8(options.copyAcl ? 1 : 0);
        Text(options.targetSystem);
        Text(options.destRoot);
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}
    bool U8(uint8_t& v) {
        if (!Need(1)) return false;
        v = static_cast<uint8_t>(in_[pos_++]);
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Need(4)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
        return true;
    }
    bool U64(uint64_t& v) {
        if (!Need(8)) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Text(std::string& s) {
        uint32_t n = 0;
        if (!U32(n) || !Need(n)) return false;
        s.assign(in_, pos_, n);
        pos_ += n;
        return true;
    }
    bool Info(platform::FileInfo& info) {
        return U32(info.attributes) && U64(info.size) && U64(info.times.creation) && U64(info.times.lastAccess) &&
               U64(info.times.lastWrite) && U64(info.fileId);
    }
    bool OptionalInfo(std::optional<platform::FileInfo>& info) {
        uint8_t present = 0;
        if (!U8(present)) return false;
        info.reset();
        if (!present) return true;
        return Info(info.emplace());
    }
    bool Destination(platform::DestinationState& state) {
        uint8_t known = 0;
        std::optional<platform::FileInfo> file;
        if (!U8(known) || !OptionalInfo(file)) return false;
        state = known ? platform::DestinationState::Seen(std::move(file)) : platform::DestinationState();
        return true;
    }
    bool Options(CopyOptions& options) {
        uint8_t forceFullCopy = 0, copyAcl = 0;
        if (!U8(forceFullCopy) || !U8(copyAcl) || !Text(options.targetSystem) || !Text(options.destRoot))
            return false;
        options.forceFullCopy = forceFullCopy != 0;
        options.copyAcl = copyAcl != 0;
        return true;
    }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    bool Need(size_t n) const { return in_.size() - pos_ >= n; }
    const std::string& in_;
    size_t pos_ = 0;
};

}  // namespace

FrameChannel::Received FrameChannel::Receive(int timeoutMs, FrameType& type, std::string& payload) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (inbox_.size() >= 4) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(inbox_[i])) << (8 * i);
            if (length == 0 || length > kMaxFrame) return Received::Closed;
            if (inbox_.size() >= 4 + static_cast<size_t>(length)) {
                type = static_cast<FrameType>(static_cast<uint8_t>(inbox_[4]));
                payload.assign(inbox_, 5, length - 1);
                inbox_.erase(0, 4 + static_cast<size_t>(length));
                return Received::Frame;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs < 0 ? -1 : left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Received::Closed;
        if (ready == 0) return Received::TimedOut;
        char buffer[64 * 1024];
        iovec data{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Received::Closed;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                descriptors_.push_back(received);
            }
        }
        inbox_.append(buffer, static_cast<size_t>(n));
    }
}

FrameChannel::~FrameChannel() {
    for (int descriptor : descriptors_) close(descriptor);
}

int FrameChannel::TakeDescriptor() {
    if (descriptors_.empty()) return -1;
    const int descriptor = descriptors_.front();
    descriptors_.pop_front();
    return descriptor;
}

namespace {

// Sends what it can of `data`, with `descriptor` (not -1) along with the first byte.
ssize_t SendSome(int fd, const char* data, size_t size, int descriptor) {
    if (descriptor < 0) return send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    iovec bytes{const_cast<char*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    return sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

bool FrameChannel::Send(FrameType type, const std::string& payload, int descriptor) {
    Writer w;
    w.U32(static_cast<uint32_t>(payload.size() + 1));
    w.U8(static_cast<uint8_t>(type));
    std::string frame = w.Take() + payload;
    // Sent at once when the socket has room, as it nearly always has; waited for otherwise.
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = SendSome(fd_, frame.data() + sent, frame.size() - sent, sent == 0 ? descriptor : -1);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (errno == EINTR) continue;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kSendTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
    }
    return true;
}

WorkerSetup CurrentWorkerSetup() {
    WorkerSetup setup;
    setup.connections = platform::ConnectionTable::Instance().Entries();
    setup.smb1Hosts = platform::Smb1PermittedHosts();
    setup.timeoutMs = platform::SmbSession::Instance().TimeoutMs();
    setup.reconnectLimitMs = platform::ReconnectLimitMs();
    setup.rateLimit = platform::CopyRateLimit();
    setup.rateLimitId = setup.rateLimit ? setup.rateLimit->Schedule().id : 0;
    return setup;
}

std::string EncodeSetup(const WorkerSetup& setup) {
    Writer w;
    w.U32(static_cast<uint32_t>(setup.timeoutMs));
    w.U32(static_cast<uint32_t>(setup.connections.size()));
    for (const auto& [remoteName, credentials] : setup.connections) {
        w.Text(remoteName);
        w.Text(credentials.userName);
        w.Text(credentials.password);
    }
    w.U32(static_cast<uint32_t>(setup.smb1Hosts.size()));
    for (const std::string& host : setup.smb1Hosts) w.Text(host);
    w.U32(setup.reconnectLimitMs);
    w.U64(setup.rateLimitId);
    return w.Take();
}

bool DecodeSetup(const std::string& payload, WorkerSetup& out) {
    Reader r(payload);
    uint32_t timeout = 0, count = 0;
    if (!r.U32(timeout) || !r.U32(count)) return false;
    out = WorkerSetup{};
    out.timeoutMs = static_cast<int>(timeout);
    for (uint32_t i = 0; i < count; ++i) {
        std::pair<std::string, platform::Credentials> entry;
        if (!r.Text(entry.first) || !r.Text(entry.second.userName) || !r.Text(entry.second.password)) return false;
        out.connections.push_back(std::move(entry));
    }
    if (!r.U32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string host;
        if (!r.Text(host)) return false;
        out.smb1Hosts.push_back(std::move(host));
    }
    return r.U32(out.reconnectLimitMs) && r.U64(out.rateLimitId) && r.AtEnd();
}

std::string EncodeCopy(const WorkerCopy& copy) {
    Writer w;
    w.Text(copy.request.source);
    w.Text(copy.request.destination);
    w.OptionalInfo(copy.request.sourceInfo);
    w.Destination(copy.request.destinationState);
    w.Options(copy.options);
    w.U32(copy.request.sideVariant);
    return w.Take();
}

bool DecodeCopy(const std::string& payload, WorkerCopy& out) {
    Reader r(payload);
    out = WorkerCopy{};
    return r.Text(out.request.source) && r.Text(out.request.destination) && r.OptionalInfo(out.request.sourceInfo) &&
           r.Destination(out.request.destinationState) && r.Options(out.options) &&
           r.U32(out.request.sideVariant) && r.AtEnd();
}

std::string EncodeProgress(uint64_t bytesMoved) {
    Writer w;
    w.U64(bytesMoved);
    return w.Take();
}

bool DecodeProgress(const std::string& payload, uint64_t& out) {
    Reader r(payload);
    return r.U64(out) && r.AtEnd();
}

std::string EncodeDone(const WorkerDone& done) {
    Writer w;
    w.U32(static_cast<uint32_t>(done.result));
    w.U64(done.aclEntriesDropped);
    w.U32(done.failure);
    w.U64(done.bytesMoved);
    w.U8(static_cast<uint8_t>(done.failedStep));
    return w.Take();
}

bool DecodeDone(const std::string& payload, WorkerDone& out) {
    Reader r(payload);
    if (!r.I32(out.result) || !r.U64(out.aclEntriesDropped) || !r.U32(out.failure) || !r.U64(out.bytesMoved))
        return false;
    out.failedStep = platform::CopyStep::Unknown;
    if (r.AtEnd()) return true;
    uint8_t step = 0;
    if (!r.U8(step) || !r.AtEnd()) return false;
    if (step <= static_cast<uint8_t>(platform::CopyStep::Leftover)) out.failedStep = static_cast<platform::CopyStep>(step);
    return true;
}

namespace {

void WriteTexts(Writer& w, const std::vector<std::string>& texts) {
    w.U32(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) w.Text(text);
}

bool ReadTexts(Reader& r, std::vector<std::string>& out) {
    uint32_t count = 0;
    if (!r.U32(count)) return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!r.Text(text)) return false;
        out.push_back(std::move(text));
    }
    return true;
}

}  // namespace

std::string EncodeCount(const std::vector<std::string>& roots, const std::vector<std::string>& excludePatterns) {
    Writer w;
    WriteTexts(w, roots);
    WriteTexts(w, excludePatterns);
    return w.Take();
}

bool DecodeCount(const std::string& payload, std::vector<std::string>& roots, std::vector<std::string>& excludePatterns) {
    Reader r(payload);
    return ReadTexts(r, roots) && ReadTexts(r, excludePatterns) && r.AtEnd();
}

std::string EncodeCount(const std::vector<std::string>& roots) { return EncodeCount(roots, {}); }

bool DecodeCount(const std::string& payload, std::vector<std::string>& out) {
    std::vector<std::string> excludePatterns;
    return DecodeCount(payload, out, excludePatterns) && excludePatterns.empty();
}

std::string EncodeCounted(const WorkerCounted& counted) {
    Writer w;
    w.U64(counted.count.files);
    w.U64(counted.count.bytes);
    w.U64(counted.count.folders);
    w.U64(counted.count.foldersNotListed);
    w.U8(counted.finished ? 1 : 0);
    return w.Take();
}

bool DecodeCounted(const std::string& payload, WorkerCounted& out) {
    Reader r(payload);
    uint8_t finished = 0;
    if (!r.U64(out.count.files) || !r.U64(out.count.bytes) || !r.U64(out.count.folders) ||
        !r.U64(out.count.foldersNotListed) || !r.U8(finished))
        return false;
    out.finished = finished != 0;
    return r.AtEnd();
}

std::string EncodeHash(const std::string& path) {
    Writer w;
    w.Text(path);
    return w.Take();
}

bool DecodeHash(const std::string& payload, std::string& path) {
    Reader r(payload);
    return r.Text(path) && r.AtEnd();
}

std::string EncodeHashDone(const WorkerHashDone& done) {
    Writer w;
    w.U32(done.failure);
    w.U64(done.value);
    w.U64(done.bytesRead);
    return w.Take();
}

bool DecodeHashDone(const std::string& payload, WorkerHashDone& out) {
    Reader r(payload);
    return r.U32(out.failure) && r.U64(out.value) && r.U64(out.bytesRead) && r.AtEnd();
}

std::string EncodeList(const std::string& folder) { return EncodeHash(folder); }

bool DecodeList(const std::string& payload, std::string& folder) { return DecodeHash(payload, folder); }

std::string EncodeListed(const WorkerListed& listed) {
    Writer w;
    w.U32(listed.failure);
    w.U32(static_cast<uint32_t>(listed.entries.size()));
    for (const platform::DirEntry& entry : listed.entries) {
        w.Text(entry.name);
        w.Info(entry.info);
    }
    return w.Take();
}

bool DecodeListed(const std::string& payload, WorkerListed& out) {
    Reader r(payload);
    uint32_t count = 0;
    out = WorkerListed{};
    if (!r.U32(out.failure) || !r.U32(count) || count > kMaxListedEntries) return false;
    out.entries.resize(count);
    for (platform::DirEntry& entry : out.entries)
        if (!r.Text(entry.name) || !r.Info(entry.info)) return false;
    return r.AtEnd();
}

}  // namespace velunor
