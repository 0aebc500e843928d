#pragma once
// Turns the messages between the program and its worker into bytes and back:
// integers little endian, texts and lists as a 32-bit count and their items, an
// optional value as a byte (present or not) and the value. A message lists its
// fields once, in a `Fields(io, message)` function of this namespace that both
// directions share. A Reader refuses what is cut short, what holds more than its
// message, and lists longer than allowed; it never reads past its input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velunor::wire {

class Writer {
public:
    static constexpr bool kReads = false;
    bool operator()(uint8_t v) {
        out_.push_back(static_cast<char>(v));
        return true;
    }
    bool operator()(bool v) { return (*this)(static_cast<uint8_t>(v ? 1 : 0)); }
    bool operator()(uint32_t v) { return Bytes(v, 4); }
    bool operator()(int32_t v) { return Bytes(static_cast<uint32_t>(v), 4); }
    bool operator()(uint64_t v) { return Bytes(v, 8); }
    bool operator()(const std::string& s) {
        (*this)(static_cast<uint32_t>(s.size()));
        out_ += s;
        return true;
    }
    template <class T>
    bool operator()(const std::optional<T>& v) {
        (*this)(v.has_value());
        return !v || (*this)(*v);
    }
    template <class A, class B>
    bool operator()(const std::pair<A, B>& v) {
        return (*this)(v.first) && (*this)(v.second);
    }
    template <class T>
    bool operator()(const std::vector<T>& items) {
        return List(items, SIZE_MAX);
    }
    // The reading side refuses more than `most` items.
    template <class T>
    bool List(const std::vector<T>& items, size_t /*most*/) {
        (*this)(static_cast<uint32_t>(items.size()));
        for (const T& item : items) (*this)(item);
        return true;
    }
    // A message of this namespace: its fields are read here, never changed.
    template <class T>
    bool operator()(const T& message) {
        return Fields(*this, const_cast<T&>(message));
    }
    std::string Take() { return std::move(out_); }

private:
    bool Bytes(uint64_t v, int count) {
        for (int i = 0; i < count; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return true;
    }
    std::string out_;
};

class Reader {
public:
    static constexpr bool kReads = true;
    explicit Reader(const std::string& in) : in_(in) {}
    bool operator()(uint8_t& v) {
        if (!Need(1)) return false;
        v = static_cast<uint8_t>(in_[pos_++]);
        return true;
    }
    bool operator()(bool& v) {
        uint8_t byte = 0;
        if (!(*this)(byte)) return false;
        v = byte != 0;
        return true;
    }
    bool operator()(uint32_t& v) { return Bytes(v); }
    bool operator()(int32_t& v) {
        uint32_t u = 0;
        if (!Bytes(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool operator()(uint64_t& v) { return Bytes(v); }
    bool operator()(std::string& s) {
        uint32_t n = 0;
        if (!(*this)(n) || !Need(n)) return false;
        s.assign(in_, pos_, n);
        pos_ += n;
        return true;
    }
    template <class T>
    bool operator()(std::optional<T>& v) {
        bool present = false;
        if (!(*this)(present)) return false;
        v.reset();
        return !present || (*this)(v.emplace());
    }
    template <class A, class B>
    bool operator()(std::pair<A, B>& v) {
        return (*this)(v.first) && (*this)(v.second);
    }
    template <class T>
    bool operator()(std::vector<T>& items) {
        return List(items, SIZE_MAX);
    }
    // Item by item: a count that the input cannot hold ends at the input's end,
    // having taken no more memory than the input.
    template <class T>
    bool List(std::vector<T>& items, size_t most) {
        uint32_t n = 0;
        if (!(*this)(n) || n > most) return false;
        items.clear();
        for (uint32_t i = 0; i < n; ++i) {
            T item{};
            if (!(*this)(item)) return false;
            items.push_back(std::move(item));
        }
        return true;
    }
    template <class T>
    bool operator()(T& message) {
        return Fields(*this, message);
    }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    bool Need(size_t n) const { return in_.size() - pos_ >= n; }
    template <class U>
    bool Bytes(U& v) {
        if (!Need(sizeof v)) return false;
        v = 0;
        for (size_t i = 0; i < sizeof v; ++i) v |= static_cast<U>(static_cast<uint8_t>(in_[pos_++])) << (8 * i);
        return true;
    }
    const std::string& in_;
    size_t pos_ = 0;
};

template <class Message>
std::string Encode(const Message& message) {
    Writer w;
    w(message);
    return w.Take();
}

// `out` starts afresh: a field the input does not hold is left as a new message has it.
template <class Message>
bool Decode(const std::string& payload, Message& out) {
    Reader r(payload);
    out = Message{};
    return r(out) && r.AtEnd();
}

}  // namespace velunor::wire
