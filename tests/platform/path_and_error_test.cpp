#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/path_map.h"

namespace velunor::platform {
namespace {

struct PathCase {
    const char* in;
    PathKind kind;
    const char* mapped;  // url or local path
};

TEST(PathMap, MapsEachFormOnce) {
    const PathCase cases[] = {
        {"\\\\?\\UNC\\NAS01\\data\\a\\b.txt", PathKind::Smb, "smb://NAS01/data/a/b.txt"},
        {"\\\\NAS01\\data\\a", PathKind::Smb, "smb://NAS01/data/a"},
        {"\\\\?\\UNC\\NAS01\\data", PathKind::Smb, "smb://NAS01/data"},
        // libsmbclient resolves the literal name itself; it refuses "smb://[fe80::1%254]/".
        {"\\\\?\\UNC\\fe80--1s4.ipv6-literal.net\\d\\x", PathKind::Smb, "smb://fe80--1s4.ipv6-literal.net/d/x"},
        {"\\\\2001-db8--5.IPV6-LITERAL.NET\\d", PathKind::Smb, "smb://2001-db8--5.IPV6-LITERAL.NET/d"},
        {"\\\\h\\s\\a b%c#d?e", PathKind::Smb, "smb://h/s/a%20b%25c%23d%3Fe"},
        {"\\\\h\\s\\\xe6\x97\xa5", PathKind::Smb, "smb://h/s/%E6%97%A5"},
        {"\\\\?\\/srv/migration\\data\\a", PathKind::Local, "/srv/migration/data/a"},
        {"/srv/migration\\x y", PathKind::Local, "/srv/migration/x y"},
        {"\\\\?\\D:\\data", PathKind::Local, "D:/data"},
        {"\\\\\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\\s", PathKind::Smb, "smb://\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab/s"},
        // A host that could smuggle a user, another server or an option into the URL.
        {"\\\\guest@10.0.0.1\\s", PathKind::Smb, ""},
        {"\\\\?\\UNC\\a;b:c@h\\s\\f", PathKind::Smb, ""},
        {"\\\\h?x=1\\s", PathKind::Smb, ""},
        {"\\\\h%40x\\s", PathKind::Smb, ""},
        {"\\\\\\s", PathKind::Smb, ""},
    };
    for (const auto& c : cases) {
        MappedPath m = MapPath(c.in);
        EXPECT_EQ(m.kind, c.kind) << c.in;
        EXPECT_EQ(c.kind == PathKind::Smb ? m.url : m.local, c.mapped) << c.in;
    }
}

TEST(PathMap, SmbPathNamesHostAndShare) {
    MappedPath m = MapPath("\\\\?\\UNC\\FS02\\backup\\x\\y");
    EXPECT_EQ(m.host, "FS02");
    EXPECT_EQ(m.share, "backup");
}

TEST(PathMap, LiteralNameGivesTheAddressToResolve) {
    const struct {
        const char* host;
        const char* address;
    } cases[] = {
        {"--1.ipv6-literal.net", "::1"},
        {"fe80--1s4.IPV6-LITERAL.NET", "fe80::1%4"},
        // A zone named after an interface keeps its own letters.
        {"fe80--1sens3.ipv6-literal.net", "fe80::1%ens3"},
        {"NAS01", ""},
        {"a@b.ipv6-literal.net", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LiteralAddress(c.host), c.address) << c.host;
}

TEST(ErrorCodes, OneTableFromErrno) {
    const struct {
        int err;
        ErrorCode code;
    } cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {ECONNREFUSED, 1225}, {EHOSTUNREACH, 53},
        {ETIMEDOUT, 53}, {ECANCELED, 1235}, {EBUSY, 32}, {0, kGenericFailure}, {EIO, kGenericFailure},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorFromErrno(c.err), c.code) << c.err;
    // The generic code is none of the codes a caller tells apart.
    for (ErrorCode special : {0u, 2u, 3u, 5u, 18u, 53u, 86u, 1219u, 1225u, 1326u, 1235u, 2103u, 2250u, 6000u})
        EXPECT_NE(kGenericFailure, special);
}

}  // namespace
}  // namespace velunor::platform
