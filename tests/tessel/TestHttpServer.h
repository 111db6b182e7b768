#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

/** The answer of the test server below. */
struct TestHttpResponse
{
    juce::String status = "200 OK";              // status code and reason
    juce::String body;                           // the document
    bool trickle = false;                        // send body, then 20 more bytes every 50 ms, forever
};

/** A tiny HTTP/1.1 server on 127.0.0.1 for the update check's tests: it answers every request with
    the configured response, counts the requests, and can trickle an endless body slowly. */
class TestHttpServer  : private juce::Thread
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
    juce::String url() const      { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/versions.json"; }

    /** Replaces the answer to the following requests. */
    void setResponse (Response r)  { const juce::ScopedLock sl (responseLock); response = std::move (r); }

    /** Requests received so far. */
    std::atomic<int> requests { 0 };

    /** Body bytes sent so far in trickled answers. */
    std::atomic<int> trickledBytes { 0 };

    /** Becomes true when the client of a trickled answer has gone away. */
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

        const auto bodyBytes = r.body.toStdString();
        juce::String head = "HTTP/1.1 " + r.status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";

        if (! r.trickle)
            head << "Content-Length: " << (int) bodyBytes.size() << "\r\n";

        head << "\r\n";

        if (! send (client, head.toStdString()) || ! send (client, bodyBytes))
            return;

        if (! r.trickle)
            return;

        const std::string piece (20, ' ');

        while (! threadShouldExit())
        {
            if (! send (client, piece))
            {
                trickleClientGone = true;
                return;
            }

            trickledBytes += (int) piece.size();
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
