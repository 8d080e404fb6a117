// The tests' web server: tests/support/httpstub.py run as a child on 127.0.0.1,
// answering from a route table over HTTP and, when asked, over TLS with a
// self-signed certificate. Every request it receives is logged and can be read
// back. Stopped (SIGTERM) with the object.
#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HttpStub {
public:
    struct Route {
        std::string key;   // "path", "path?query" or "METHOD path"
        int status = 0;    // 0: 200, or 302 with a redirect
        std::string reason;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;                    // sent as is (binary safe)
        std::string file;                    // or: this file's content
        std::optional<std::uint64_t> size;   // or: this many bytes of the pattern (byte n is n % 256)
        // The Content-Length sent: the body's size by default, none with
        // `noLength`, else `length`.
        std::optional<std::uint64_t> length;
        bool noLength = false;
        std::string redirect;
        double pause = 0;                    // seconds before the answer
        std::optional<std::uint64_t> stallAfter;   // body bytes sent before it stalls
        double stall = 0;                    // seconds of the stall (0: until the client goes)
    };
    struct Request {
        std::string scheme, method, path, version, body;
        std::map<std::string, std::string> headers;   // names in lower case
    };

    explicit HttpStub(bool tls = false);
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    // False when the server did not come up (the test should fail).
    bool Running() const { return m_port != 0; }
    // "http://127.0.0.1:PORT" + path, and the same over TLS.
    std::string Url(const std::string& path = {}) const;
    std::string HttpsUrl(const std::string& path = {}) const;
    int Port() const { return m_port; }
    // The certificate the TLS side shows, as a CA bundle for the client.
    std::string CaPath() const;

    // Adds or replaces routes; the server sees them from its next request on.
    HttpStub& Add(Route route);
    HttpStub& Text(const std::string& key, const std::string& body, int status = 200);
    void Clear();

    // Every request so far, oldest first.
    std::vector<Request> Requests() const;
    std::size_t RequestCount() const { return Requests().size(); }

private:
    void WriteRoutes() const;

    TempDir m_dir;
    std::map<std::string, Route> m_routes;
    int m_pid = -1;
    int m_port = 0;
    int m_tlsPort = 0;
};

// The body a `size` route sends: byte n is n % 256.
std::string PatternBytes(std::uint64_t size);
