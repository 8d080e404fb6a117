/*
 * Runs a Python web server as a child process and exchanges data with it through files in m_dir:
 * routes.json carries the routes to the server, ready brings back its ports, and log.jsonl its
 * requests. The constructor writes an empty table before the child starts, then polls until the
 * ports it needs are known. Add and Clear change m_routes and then rewrite the whole table, so the
 * file mirrors the map. Requests parses the log afresh on each call.
 */
#include "tests/support/HttpStub.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

std::string PatternBytes(std::uint64_t size)
{
    std::string out(static_cast<std::size_t>(size), '\0');
    // The values wrap round: byte 255 is 255, byte 256 is 0 again and byte 300 is 44.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(i % 256);
    return out;
}

HttpStub::HttpStub(bool tls)
{
    WriteRoutes();
    std::vector<std::string> argv = {"/usr/bin/python3", SourceFolder() + "tests/support/httpstub.py",
                                     "--routes", m_dir.file("routes.json"), "--ready", m_dir.file("ready"),
                                     "--log", m_dir.file("log.jsonl")};
    if (tls) {
        argv.push_back("--tls");
        argv.push_back(m_dir.path());
    }
    m_pid = StartChild(argv, {}, "/dev/null", m_dir.file("stub.out"), m_dir.file("stub.out"));
    // The certificate takes the longest; a broken stub must not hang the test.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < bound) {
        std::ifstream ready(m_dir.file("ready"));
        std::string name;
        int port = 0;
        // Each entry is a name and a number, such as "http 40001". The file is opened again on
        // every pass, and a missing file simply yields no entries.
        while (ready >> name >> port) {
            if (name == "http")
                m_port = port;
            else if (name == "https")
                m_tlsPort = port;
        }
        // Without TLS the plain port is enough; with it, both must be known.
        if (m_port != 0 && (!tls || m_tlsPort != 0))
            return;
        // A pass that found just one of two ports must not count: Running() looks at m_port alone
        // and would report a server that is not fully up.
        m_port = m_tlsPort = 0;
        // Without blocking, this gives 0 while the child still runs. Another result ends the wait
        // early instead of using up the 30 seconds.
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the HTTP stub did not start: " << ReadFileForTest(m_dir.file("stub.out"));
}

HttpStub::~HttpStub()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string HttpStub::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string HttpStub::HttpsUrl(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_tlsPort) + path;
}

std::string HttpStub::CaPath() const
{
    return m_dir.file("cert.pem");
}

HttpStub& HttpStub::Add(Route route)
{
    // The map copies the key before the assignment moves the route, so the key is still whole when
    // it is looked up. An equal key replaces the earlier route.
    m_routes[route.key] = std::move(route);
    WriteRoutes();
    return *this;
}

HttpStub& HttpStub::Text(const std::string& key, const std::string& body, int status)
{
    Route route;
    route.key = key;
    route.body = body;
    route.status = status;
    return Add(std::move(route));
}

void HttpStub::Clear()
{
    m_routes.clear();
    WriteRoutes();
}

void HttpStub::WriteRoutes() const
{
    QJsonObject table;
    for (const auto& [key, r] : m_routes) {
        QJsonObject o;
        // Fields left at their defaults are not written, which leaves the choice to the server.
        if (r.status != 0)
            o["status"] = r.status;
        if (!r.reason.empty())
            o["reason"] = Q(r.reason);
        if (!r.headers.empty()) {
            QJsonObject headers;
            for (const auto& [name, value] : r.headers)
                headers[Q(name)] = Q(value);
            o["headers"] = headers;
        }
        // A file wins over a size, and a size over the body. The body goes as base64 because a
        // JSON string cannot hold arbitrary bytes.
        if (!r.file.empty())
            o["file"] = Q(r.file);
        else if (r.size)
            o["size"] = static_cast<double>(*r.size);
        else
            o["body_b64"] = QString::fromLatin1(QByteArray(r.body.data(), static_cast<qsizetype>(r.body.size())).toBase64());
        // Three cases reach the server: null for no length, a number for a chosen one, and no key
        // at all for the default. noLength wins when both are set.
        if (r.noLength)
            o["length"] = QJsonValue::Null;
        else if (r.length)
            o["length"] = static_cast<double>(*r.length);
        if (!r.redirect.empty())
            o["redirect"] = Q(r.redirect);
        if (r.pause > 0)
            o["pause"] = r.pause;
        if (r.stallAfter)
            o["stall_after"] = static_cast<double>(*r.stallAfter);
        if (r.stall > 0)
            o["stall"] = r.stall;
        table[Q(key)] = o;
    }
    const QByteArray json = QJsonDocument(table).toJson(QJsonDocument::Compact);
    // Replaced in one step: the server may read it at any moment.
    const std::string temp = m_dir.file("routes.json.tmp");
    {
        // The block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(json.constData(), json.size());
    }
    std::rename(temp.c_str(), m_dir.file("routes.json").c_str());
}

std::vector<HttpStub::Request> HttpStub::Requests() const
{
    std::vector<Request> out;
    std::istringstream lines(ReadFileForTest(m_dir.file("log.jsonl")));
    std::string line;
    while (std::getline(lines, line)) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // A line that does not parse, such as one still being written, gives an empty object and
        // is skipped.
        if (o.isEmpty())
            continue;
        Request r;
        r.scheme = o["scheme"].toString().toStdString();
        r.method = o["method"].toString().toStdString();
        r.path = o["path"].toString().toStdString();
        r.version = o["version"].toString().toStdString();
        r.body = o["body"].toString().toStdString();
        const QJsonObject headers = o["headers"].toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            r.headers[it.key().toLower().toStdString()] = it.value().toString().toStdString();
        out.push_back(std::move(r));
    }
    return out;
}
