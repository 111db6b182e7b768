#pragma once

#include <juce_core/juce_core.h>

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

    juce::String status = "200 OK";   // status code and reason
    TestHttpBody body;                // the document
    Tail tail = Tail::none;
};

/** A tiny HTTP/1.1 server on 127.0.0.1 for the update check's tests: it answers every request with
    the configured response, counts the requests, and can send an endless body slowly or fast, or
    keep a connection open without answering. */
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
    juce::String url() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/versions.json"; }

    /** Replaces the answer to the following requests. */
    void setResponse (Response r)
    {
        const juce::ScopedLock sl (responseLock);
        response = std::move (r);
    }

    /** Requests received so far. */
    std::atomic<int> requests { 0 };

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
                serve (*client);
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

        ++requests;

        Response r;
        {
            const juce::ScopedLock sl (responseLock);
            r = response;
        }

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
};
