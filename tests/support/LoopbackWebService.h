#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>
#include "support/MessagePump.h"

// Stands in for the maker's web service while it lives: an HTTP/1.1 server on 127.0.0.1 at a port of the
// system's choosing, which becomes the service's base address for its lifetime (the previous one comes
// back after). It logs every request (method, path, form or query fields in order, file parts, Host,
// arrival time) and answers each path with a canned reply, or 404 with "{}" for paths without one.
// A reply can also misbehave: a status, a delay, a connection closed unanswered, a body cut short of its
// Content-Length, a body trickled out, or a request held open unanswered.
//
// Bounded: 64 KiB of headers, 32 MiB of body, 16 connections served at once (more wait to be accepted),
// 10 s idle per connection. It stops by itself after 5 minutes, or when destroyed.
class LoopbackWebService
{
public:
    struct Options
    {
        bool becomeServiceAddress = true;
        int maxConnections = 16;

        static Options leavingTheServiceAddress() { return { false, 16 }; }
        static Options withConnections(int n) { return { true, n }; }
    };

    struct Reply
    {
        int status = 200;
        juce::String contentType { "application/json" };
        juce::String extraHeaders; // lines ending in "\r\n", such as a redirect's "Location: ..."
        juce::MemoryBlock body;
        int delayMs = 0;                 // before the status line
        bool closeUnanswered = false;    // close the connection without a byte
        juce::int64 declaredLength = -1; // the Content-Length stated; -1 states the body's size
        bool statesLength = true;        // false: no Content-Length, the body ends when the connection does
        juce::int64 cutAfter = -1;       // close after this many body bytes
        int trickleBytes = 0;            // send the body this many bytes at a time ...
        int trickleIntervalMs = 0;       // ... this far apart
        int holdMs = 0;                  // answer nothing this long (or until releaseHeld()), then close

        static Reply json(const juce::String& text, int status = 200);
        static Reply text(const juce::String& text, int status = 200, const juce::String& type = "text/plain");
        static Reply bytes(const juce::MemoryBlock& data, const juce::String& type = "application/octet-stream");
        static Reply held(int ms);
    };

    struct FilePart
    {
        juce::String name, fileName, contentType;
        juce::MemoryBlock data;
    };

    struct Request
    {
        juce::String method;
        juce::String path;  // below the base address: no leading "/", no query
        juce::String query; // the target's query as sent (its fields are in fields too)
        std::vector<std::pair<juce::String, juce::String>> fields;
        std::vector<FilePart> files;
        juce::String host, contentType;
        juce::uint32 time = 0; // millisecond counter when the request had arrived whole

        juce::StringArray fieldNames() const;
        juce::String field(const juce::String& name) const; // the first of that name
    };

    LoopbackWebService();
    explicit LoopbackWebService(Options options);
    ~LoopbackWebService();

    int getPort() const noexcept { return port; }
    juce::String getBaseAddress() const;
    juce::URL endpoint(const juce::String& path) const { return juce::URL(getBaseAddress() + path); }

    // The reply to every request for path; setNextReply's replies go first, one request each.
    void setReply(const juce::String& path, Reply reply);
    // Makes the reply to each request for path from the request itself, on the service's thread, in
    // place of a set reply (setNextReply's replies still go first).
    using Responder = std::function<Reply(const Request&)>;
    void setResponder(const juce::String& path, Responder responder);
    // The reply for paths without one of their own (404 with "{}" unless set).
    void setDefaultReply(Reply reply);
    void setNextReply(const juce::String& path, Reply reply);
    // Ends every hold at once (held requests are then closed unanswered).
    void releaseHeld();

    std::vector<Request> getRequests() const;
    std::vector<Request> getRequests(const juce::String& path) const;
    int count(const juce::String& path) const;
    int getNumRequests() const;
    // The most requests that were being answered at one time.
    int getPeakConcurrency() const noexcept { return peakConcurrency.load(); }
    void clearLog();

private:
    struct Connection;

    void acceptLoop();
    void serve(juce::StreamingSocket& socket);
    Reply replyFor(const Request& request);
    bool pause(int ms, bool holding) const;

    Options options;
    juce::StreamingSocket listener;
    int port = 0;
    juce::String previousServiceAddress;

    mutable juce::CriticalSection lock;
    std::vector<Request> log;
    std::map<juce::String, Reply> replies;
    std::map<juce::String, Responder> responders;
    Reply defaultReply;
    std::map<juce::String, std::deque<Reply>> nextReplies;
    std::vector<std::unique_ptr<Connection>> connections;

    std::atomic<bool> stopping { false };
    std::atomic<int> holdGeneration { 0 };
    std::atomic<int> active { 0 }, answering { 0 }, peakConcurrency { 0 };
    std::thread acceptThread;

    JUCE_DECLARE_NON_COPYABLE(LoopbackWebService)
};
