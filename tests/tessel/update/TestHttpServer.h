#pragma once

#include <juce_core/juce_core.h>

#include <map>

#include <sys/socket.h>

/** Bytes of an answer's body: a text's UTF-8, or a C string's bytes as they are. */
struct TestHttpBody
{
    TestHttpBody() = default;
    TestHttpBody (const juce::String& text) : bytes (text.toStdString()) {}
    TestHttpBody (const char* raw) : bytes (raw) {}

    std::string bytes;
};

/** The answer of the test server below. */
struct TestHttpResponse
{
    enum class Tail
    {
        none,      // the body, with its length, and the end
        trickle,   // the body, then 20 more bytes every 50 ms, forever
        flood,     // the body, then 64 KB pieces as fast as the client takes them, forever
        silence    // no answer at all: the connection stays open
    };

    TestHttpResponse (juce::String statusLine = "200 OK", TestHttpBody document = {}, Tail endless = Tail::none)
        : status (std::move (statusLine)), body (std::move (document)), tail (endless)
    {
    }

    /** A redirect to the given address, answered after the given time. */
    static TestHttpResponse redirect (const juce::String& to, const juce::String& status = "302 Found", int delayMs = 0)
    {
        TestHttpResponse r (status);
        r.location = to;
        r.delayMs = delayMs;
        return r;
    }

    juce::String status;   // status code and reason
    TestHttpBody body;     // the document
    Tail tail;
    juce::String location;   // a Location header, after the others, when not empty
    int delayMs = 0;         // how long the server waits before it answers
};

/** A tiny HTTP/1.1 server on 127.0.0.1 for the update check's tests: it answers each request with
    the response configured for its path (the query left aside), else with the general one; it
    records the requests, and can send an endless body slowly or fast, keep a connection open
    without answering, or answer late. */
class TestHttpServer : private juce::Thread
{
public:
    /** What the server answers. */
    using Response = TestHttpResponse;

    /** Starts listening on an ephemeral port of 127.0.0.1. */
    explicit TestHttpServer (Response firstResponse = Response())
        : juce::Thread ("Test HTTP server"), response (std::move (firstResponse))
    {
        const auto listening = listener.createListener (0, "127.0.0.1");
        jassert (listening);
        juce::ignoreUnused (listening);
        startThread();
    }

    /** Stops serving, also in the middle of a trickled answer. */
    ~TestHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    /** The address of the update document on this server. */
    juce::String url() const { return url ("/versions.json"); }

    /** The address of a path on this server. */
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path; }

    /** Replaces the answer to the following requests for paths without an answer of their own. */
    void setResponse (Response r)
    {
        const juce::ScopedLock sl (responseLock);
        response = std::move (r);
    }

    /** Replaces the answer to the following requests for one path. */
    void setResponse (const juce::String& path, Response r)
    {
        const juce::ScopedLock sl (responseLock);
        routes[path] = std::move (r);
    }

    /** The path and query of each request received so far, in order. */
    juce::StringArray requestedPaths() const
    {
        const juce::ScopedLock sl (responseLock);
        return paths;
    }

    /** Requests received so far. */
    std::atomic<int> requests { 0 };

    /** Connections accepted so far, whether or not a request came on them. */
    std::atomic<int> connections { 0 };

    /** Bytes sent so far after the body of endless answers. */
    std::atomic<juce::int64> trickledBytes { 0 };

    /** Becomes true when the client of an endless or unanswered request has gone away. */
    std::atomic<bool> trickleClientGone { false };

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client != nullptr && ! threadShouldExit())
            {
                ++connections;
                serve (*client);
            }
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String request;

        while (! request.contains ("\r\n\r\n"))
        {
            if (client.waitUntilReady (true, 2000) != 1)
                return;

            char buffer[1024];
            const auto n = client.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return;

            request += juce::String::fromUTF8 (buffer, n);
        }

        // "GET /path?query HTTP/1.1"
        const auto target = request.upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        Response r;
        {
            const juce::ScopedLock sl (responseLock);
            paths.add (target);
            const auto route = routes.find (target.upToFirstOccurrenceOf ("?", false, false));
            r = route != routes.end() ? route->second : response;
        }

        ++requests;

        for (auto waited = 0; waited < r.delayMs && ! threadShouldExit(); waited += 20)
            juce::Thread::sleep (20);

        using Tail = Response::Tail;

        if (r.tail == Tail::silence)
        {
            // Until the client hangs up: a readable socket that reads nothing has been closed.
            while (! threadShouldExit())
            {
                if (client.waitUntilReady (true, 50) == 1)
                {
                    char buffer[256];

                    if (::recv (client.getRawSocketHandle(), buffer, sizeof (buffer), MSG_DONTWAIT) == 0)
                    {
                        trickleClientGone = true;
                        return;
                    }
                }
            }

            return;
        }

        const auto& bodyBytes = r.body.bytes;
        juce::String head = "HTTP/1.1 " + r.status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";

        if (r.tail == Tail::none)
            head << "Content-Length: " << (int) bodyBytes.size() << "\r\n";

        if (r.location.isNotEmpty())
            head << "Location: " << r.location << "\r\n";

        head << "\r\n";

        if (! send (client, head.toStdString()) || ! send (client, bodyBytes))
            return;

        if (r.tail == Tail::none)
            return;

        const std::string piece (r.tail == Tail::flood ? 65536 : 20, ' ');

        while (! threadShouldExit())
        {
            if (! send (client, piece))
            {
                trickleClientGone = true;
                return;
            }

            trickledBytes += (juce::int64) piece.size();

            if (r.tail == Tail::trickle)
                juce::Thread::sleep (50);
        }
    }

    // MSG_NOSIGNAL: a client that has gone must not kill the test with SIGPIPE.
    static bool send (juce::StreamingSocket& client, const std::string& bytes)
    {
        return bytes.empty()
               || ::send (client.getRawSocketHandle(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
    }

    juce::StreamingSocket listener;
    juce::CriticalSection responseLock;
    Response response;
    std::map<juce::String, Response> routes;
    juce::StringArray paths;
};

/** A TCP listener on 127.0.0.1 that only counts the connections it accepts, closing each at once:
    stands in for a server (an FTP server, say) that the update check must never reach. */
class CountingListener : private juce::Thread
{
public:
    CountingListener() : juce::Thread ("Counting listener")
    {
        const auto listening = listener.createListener (0, "127.0.0.1");
        jassert (listening);
        juce::ignoreUnused (listening);
        startThread();
    }

    ~CountingListener() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    int port() const { return listener.getBoundPort(); }

    /** Connections accepted so far. */
    std::atomic<int> connections { 0 };

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client != nullptr && ! threadShouldExit())
                ++connections;
        }
    }

    juce::StreamingSocket listener;
};
