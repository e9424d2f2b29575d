#include "support/LoopbackWebService.h"

#include "framework/util/ServiceAddress.h"

#include <juce_events/juce_events.h>

#include <sys/socket.h>

namespace
{
constexpr size_t maxHeaderBytes = 64 * 1024;
constexpr size_t maxBodyBytes = 32 * 1024 * 1024;
// Applies while a request is being read: a client that sends nothing for this long is dropped.
constexpr juce::uint32 idleLimitMs = 10000;
// Ends the accept loop even if the service is not destroyed; connections already being served
// carry on.
constexpr juce::uint32 lifetimeMs = 5 * 60 * 1000;
constexpr int pollMs = 20;

juce::String reasonOf(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        // Other scripted statuses still get a phrase in the status line.
        default: return "Status";
    }
}

juce::String textOf(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// Writes everything, or fails when the peer has gone (no SIGPIPE: the client may close any time).
bool sendAll(juce::StreamingSocket& socket, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto sent = ::send(socket.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        // send may take only part of the data, so the rest goes round again.
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool sendText(juce::StreamingSocket& socket, const juce::String& text)
{
    // The length is in UTF-8 bytes, not characters, to match what toRawUTF8 points at.
    return sendAll(socket, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void parseFormFields(const juce::String& text, std::vector<std::pair<juce::String, juce::String>>& fields)
{
    // Splits before it decodes, so an escaped separator stays in its value: "a=1%262&b" gives a =
    // "1&2", and b with an empty value.
    for (const auto& pair : juce::StringArray::fromTokens(text, "&", {}))
        if (pair.isNotEmpty())
            fields.emplace_back(juce::URL::removeEscapeChars(pair.upToFirstOccurrenceOf("=", false, false)),
                                juce::URL::removeEscapeChars(pair.fromFirstOccurrenceOf("=", false, false)));
}

juce::String headerParameter(const juce::String& header, const juce::String& name)
{
    const auto start = header.indexOfIgnoreCase(name + "=\"");
    if (start < 0)
        return {};
    // The 2 skips the equals sign and the opening quote. From form-data; name="f";
    // filename="a.png" the name is f and the filename a.png.
    return header.substring(start + name.length() + 2).upToFirstOccurrenceOf("\"", false, false);
}

// Adds the parts of a multipart body to the request's files and fields. The body stays a byte
// string, because a file may hold zero bytes or invalid UTF-8. If a part is malformed the parsing
// stops, and the parts before it are kept.
void parseMultipart(const std::string& body, const juce::String& boundary, LoopbackWebService::Request& request)
{
    const std::string delimiter = "--" + boundary.toStdString();
    auto pos = body.find(delimiter);
    if (pos == std::string::npos)
        return;
    pos += delimiter.size();

    // pos stands just behind a delimiter here; two dashes at that place mark the last one.
    while (pos + 2 <= body.size() && body.compare(pos, 2, "--") != 0)
    {
        const auto headersStart = pos + 2; // after "\r\n"
        const auto headersEnd = body.find("\r\n\r\n", headersStart);
        if (headersEnd == std::string::npos)
            return;
        const auto dataStart = headersEnd + 4;
        // Searching for the line break together with the delimiter keeps that break out of the
        // part's data.
        const auto next = body.find("\r\n" + delimiter, dataStart);
        if (next == std::string::npos)
            return;

        juce::String disposition, type;
        for (const auto& line :
             juce::StringArray::fromLines(textOf(body.substr(headersStart, headersEnd - headersStart))))
        {
            if (line.startsWithIgnoreCase("Content-Disposition:"))
                disposition = line;
            else if (line.startsWithIgnoreCase("Content-Type:"))
                type = line.fromFirstOccurrenceOf(":", false, false).trim();
        }

        const auto name = headerParameter(disposition, "name");
        // A filename, even an empty one, makes the part a file with its bytes kept as they are;
        // other parts are read as text.
        if (disposition.containsIgnoreCase("filename=\""))
            request.files.push_back({ name, headerParameter(disposition, "filename"), type,
                                      juce::MemoryBlock(body.data() + dataStart, next - dataStart) });
        else
            request.fields.emplace_back(name, textOf(body.substr(dataStart, next - dataStart)));

        // With boundary X the delimiter is "--X", 3 bytes, so next = 45 moves pos to 50, just
        // behind it.
        pos = next + 2 + delimiter.size();
    }
}
} // namespace

//==== Replies and requests ===========================================================================
LoopbackWebService::Reply LoopbackWebService::Reply::json(const juce::String& text, int status)
{
    Reply reply;
    reply.status = status;
    reply.body.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return reply;
}

LoopbackWebService::Reply LoopbackWebService::Reply::text(const juce::String& text, int status,
                                                          const juce::String& type)
{
    auto reply = json(text, status);
    reply.contentType = type;
    return reply;
}

LoopbackWebService::Reply LoopbackWebService::Reply::bytes(const juce::MemoryBlock& data, const juce::String& type)
{
    Reply reply;
    reply.body = data;
    reply.contentType = type;
    return reply;
}

LoopbackWebService::Reply LoopbackWebService::Reply::held(int ms)
{
    auto reply = json("{}");
    // The wait lasts at most this long; releaseHeld can end it sooner.
    reply.holdMs = ms;
    return reply;
}

juce::StringArray LoopbackWebService::Request::fieldNames() const
{
    juce::StringArray names;
    for (const auto& [name, value] : fields)
        names.add(name);
    return names;
}

juce::String LoopbackWebService::Request::field(const juce::String& name) const
{
    // The first match wins. Query fields are added before those of the body, so a query field
    // hides a body field of the same name. A missing field reads the same as an empty one.
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

//==== Life ===========================================================================================
struct LoopbackWebService::Connection
{
    std::unique_ptr<juce::StreamingSocket> socket;
    std::thread thread;
    // Set as the thread's last step, so joining a connection marked done hardly waits.
    std::atomic<bool> done { false };
};

LoopbackWebService::LoopbackWebService() : LoopbackWebService(Options {}) {}

LoopbackWebService::LoopbackWebService(Options serviceOptions)
    : options(serviceOptions), defaultReply(Reply::json("{}", 404))
{
    // Port 0 lets the system choose a free port. If that fails, no thread starts and the service
    // address is left alone.
    if (! listener.createListener(0, "127.0.0.1"))
        return;
    port = listener.getBoundPort();
    if (options.becomeServiceAddress)
    {
        previousServiceAddress = ServiceAddress::getBaseAddress();
        ServiceAddress::setBaseAddress(getBaseAddress());
    }
    // Started last, when the port is known; clients that connect before it runs wait in the
    // listener's backlog.
    acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackWebService::~LoopbackWebService()
{
    stopping = true;
    // The accept thread goes first: it is the one that adds and removes connections, so after this
    // join the list can be walked without the lock.
    if (acceptThread.joinable())
        acceptThread.join();
    for (auto& connection : connections)
        connection->thread.join();
    listener.close();
    // Put back after the threads have ended, and only if the constructor had changed it.
    if (options.becomeServiceAddress && port != 0)
        ServiceAddress::setBaseAddress(previousServiceAddress);
}

juce::String LoopbackWebService::getBaseAddress() const { return "http://127.0.0.1:" + juce::String(port) + "/"; }

void LoopbackWebService::acceptLoop()
{
    const auto end = juce::Time::getMillisecondCounter() + lifetimeMs;
    while (! stopping && juce::Time::getMillisecondCounter() < end)
    {
        {
            // Joining under the lock can't deadlock: a thread sets done after serve has returned,
            // and it doesn't take the lock after that.
            const juce::ScopedLock sl(lock);
            for (auto it = connections.begin(); it != connections.end();)
            {
                if ((*it)->done)
                {
                    (*it)->thread.join();
                    it = connections.erase(it);
                }
                else
                {
                    ++it;
                }
            }
        }

        // Beyond the limit, connections wait in the listener's backlog until one ends.
        if (active.load() >= options.maxConnections || listener.waitUntilReady(true, pollMs) != 1)
        {
            // At the limit the condition above skips waitUntilReady, so this sleep keeps the loop
            // from spinning.
            if (active.load() >= options.maxConnections)
                juce::Thread::sleep(pollMs);
            continue;
        }

        auto connection = std::make_unique<Connection>();
        connection->socket.reset(listener.waitForNextConnection());
        if (connection->socket == nullptr)
            continue;
        // Counted before the thread starts, so the next turn of the loop already sees it against
        // the limit.
        ++active;
        // Stays valid when the unique_ptr moves into the list, since the Connection itself doesn't
        // move.
        auto* raw = connection.get();
        connection->thread = std::thread([this, raw] {
            serve(*raw->socket);
            raw->socket->close();
            --active;
            raw->done = true;
        });
        const juce::ScopedLock sl(lock);
        connections.push_back(std::move(connection));
    }
}

// Waits for ms and returns false only when the service is stopping. A release ends a holding wait
// early but still returns true, so the reply is then sent.
bool LoopbackWebService::pause(int ms, bool holding) const
{
    // Read at the start of the wait, so a release frees the waits already running; a request held
    // later needs another one.
    const auto generation = holdGeneration.load();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (stopping || (holding && holdGeneration.load() != generation))
            return ! stopping;
        juce::Thread::sleep(juce::jmin(pollMs, ms));
    }
    return ! stopping;
}

//==== One connection =================================================================================
void LoopbackWebService::serve(juce::StreamingSocket& socket)
{
    // Shared by the header and body steps, because one read may bring the end of the header and
    // the start of the body together.
    std::string received;
    char chunk[16384];
    auto lastActivity = juce::Time::getMillisecondCounter();

    // Reads until the buffer holds at least wanted bytes; false on close, stop or idleness.
    auto readUntil = [&](const std::function<bool()>& enough) {
        // Tested before reading, so bytes that came with an earlier read count and a body of
        // length 0 needs no wait.
        while (! enough())
        {
            if (stopping || juce::Time::getMillisecondCounter() - lastActivity > idleLimitMs)
                return false;
            const auto ready = socket.waitUntilReady(true, pollMs);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            const auto n = socket.read(chunk, sizeof(chunk), false);
            if (n <= 0)
                return false;
            received.append(chunk, static_cast<size_t>(n));
            lastActivity = juce::Time::getMillisecondCounter();
        }
        return true;
    };

    size_t headerEnd = std::string::npos;
    if (! readUntil([&] {
            return (headerEnd = received.find("\r\n\r\n")) != std::string::npos || received.size() > maxHeaderBytes;
        }))
        return;
    // The second test catches a header whose end did arrive, but beyond the limit, in the last
    // chunk read.
    if (headerEnd == std::string::npos || headerEnd > maxHeaderBytes)
    {
        sendText(socket, "HTTP/1.1 431 " + reasonOf(431) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }

    const auto lines = juce::StringArray::fromLines(textOf(received.substr(0, headerEnd)));
    const auto requestLine = juce::StringArray::fromTokens(lines[0], " ", {});
    Request request;
    request.method = requestLine[0];
    const auto target = requestLine[1];
    // The path loses its query and its leading slash: "/api/login?x=1" becomes "api/login", and
    // that is the form the paths given to setReply and the others must have.
    request.path = juce::URL::removeEscapeChars(
        target.upToFirstOccurrenceOf("?", false, false).fromFirstOccurrenceOf("/", false, false));
    request.query = target.fromFirstOccurrenceOf("?", false, false);
    parseFormFields(request.query, request.fields);

    juce::int64 contentLength = 0;
    bool expectsContinue = false, chunked = false;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto name = lines[i].upToFirstOccurrenceOf(":", false, false).trim().toLowerCase();
        const auto value = lines[i].fromFirstOccurrenceOf(":", false, false).trim();
        if (name == "host")
            request.host = value;
        else if (name == "content-type")
            request.contentType = value;
        else if (name == "content-length")
            contentLength = value.getLargeIntValue();
        else if (name == "expect")
            expectsContinue = value.equalsIgnoreCase("100-continue");
        else if (name == "transfer-encoding")
            chunked = true;
    }

    // Refused before the body is read. Chunked bodies are not decoded and get 400; a negative
    // length or one above the limit gets 413.
    if (chunked || contentLength < 0 || contentLength > static_cast<juce::int64>(maxBodyBytes))
    {
        const auto status = chunked ? 400 : 413;
        sendText(socket, "HTTP/1.1 " + juce::String(status) + " " + reasonOf(status)
                             + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // Such a client may hold its body back until it gets this interim answer. It comes after the
    // size check, so a body that is too large is refused without being sent.
    if (expectsContinue && ! sendText(socket, "HTTP/1.1 100 Continue\r\n\r\n"))
        return;

    const auto bodyStart = headerEnd + 4;
    const auto bodyEnd = bodyStart + static_cast<size_t>(contentLength);
    if (! readUntil([&] { return received.size() >= bodyEnd; }))
        return;
    const auto body = received.substr(bodyStart, static_cast<size_t>(contentLength));

    // A body of another type, such as JSON, is read in full but adds no fields or files.
    if (request.contentType.startsWithIgnoreCase("application/x-www-form-urlencoded"))
        parseFormFields(textOf(body), request.fields);
    else if (request.contentType.startsWithIgnoreCase("multipart/form-data"))
        parseMultipart(body, request.contentType.fromFirstOccurrenceOf("boundary=", false, true).trim(), request);

    // Counted before it is logged, so that a test seeing the request in the log sees it counted.
    const auto now = ++answering;
    // A failed exchange loads the current peak and the test runs again. If now is 3 and another
    // thread has just stored 4, the loop ends and 4 stays.
    for (auto peak = peakConcurrency.load(); now > peak && ! peakConcurrency.compare_exchange_weak(peak, now);)
    {}

    request.time = juce::Time::getMillisecondCounter();
    // Chosen before the request is logged, so a responder that reads the log doesn't find its own
    // request there. The log entry in turn comes before the delays, so a test can see a request
    // whose reply is still held.
    const auto reply = replyFor(request);
    {
        const juce::ScopedLock sl(lock);
        log.push_back(request);
    }

    const auto deliver = [&] {
        // The delay and the hold run first even for a reply that closes unanswered, so the client
        // waits and then loses the connection without a byte.
        if (! pause(reply.delayMs, false) || ! pause(reply.holdMs, true) || reply.closeUnanswered)
            return;

        const auto size = static_cast<juce::int64>(reply.body.getSize());
        // A declared length replaces the real one in the header only; the number of bytes sent
        // doesn't change.
        const auto declared = reply.declaredLength >= 0 ? reply.declaredLength : size;
        juce::String head;
        head << "HTTP/1.1 " << reply.status << " " << reasonOf(reply.status) << "\r\n"
             << "Content-Type: " << reply.contentType << "\r\n"
             << reply.extraHeaders << "Connection: close\r\n";
        // Without a stated length, the client can tell the end of the body only by the closing
        // connection.
        if (reply.statesLength)
            head << "Content-Length: " << declared << "\r\n";
        head << "\r\n";
        if (! sendText(socket, head))
            return;

        // With cutAfter = 10 and a body of 100 bytes, 10 are sent while the header still states
        // 100, unless another length was declared.
        const auto toSend = reply.cutAfter >= 0 ? juce::jmin(reply.cutAfter, size) : size;
        const auto step = reply.trickleBytes > 0 ? static_cast<juce::int64>(reply.trickleBytes)
                                                 : std::max<juce::int64>(toSend, 1);
        // With trickleBytes = 4, a body of 10 bytes goes out as 4, 4 and 2, with a pause before
        // the second and the third piece.
        for (juce::int64 sent = 0; sent < toSend; sent += step)
        {
            if (sent > 0 && ! pause(reply.trickleIntervalMs, false))
                return;
            if (! sendAll(socket, static_cast<const char*>(reply.body.getData()) + sent,
                          static_cast<size_t>(juce::jmin(step, toSend - sent))))
                return;
        }
    };
    deliver();
    // Sending sits in a lambda so that its early returns also reach this line; otherwise a client
    // that left would be counted for good.
    --answering;
}

// Looks in a fixed order: the path's queued one-time replies, its responder, its standing reply,
// then the default.
LoopbackWebService::Reply LoopbackWebService::replyFor(const Request& request)
{
    Responder responder;
    {
        const juce::ScopedLock sl(lock);
        const auto& path = request.path;
        if (auto next = nextReplies.find(path); next != nextReplies.end() && ! next->second.empty())
        {
            auto reply = next->second.front();
            next->second.pop_front();
            return reply;
        }
        // The responder is copied here, so replacing it from another thread doesn't disturb the
        // call below.
        if (auto found = responders.find(path); found != responders.end())
            responder = found->second;
        else if (auto set = replies.find(path); set != replies.end())
            return set->second;
        else
            return defaultReply;
    }
    // Outside the lock: a responder may ask the service for its log.
    return responder(request);
}

//==== Control and log ================================================================================
void LoopbackWebService::setReply(const juce::String& path, Reply reply)
{
    const juce::ScopedLock sl(lock);
    // Takes the place of an earlier standing reply, but stays hidden while the path has a
    // responder or queued replies.
    replies[path] = std::move(reply);
}

void LoopbackWebService::setResponder(const juce::String& path, Responder responder)
{
    const juce::ScopedLock sl(lock);
    // Runs on the connection's thread, perhaps for several requests at once, so it must guard the
    // state it shares with the test.
    responders[path] = std::move(responder);
}

void LoopbackWebService::setDefaultReply(Reply reply)
{
    const juce::ScopedLock sl(lock);
    defaultReply = std::move(reply);
}

void LoopbackWebService::setNextReply(const juce::String& path, Reply reply)
{
    const juce::ScopedLock sl(lock);
    // Replies queued for one path are used once each, in the order they were added.
    nextReplies[path].push_back(std::move(reply));
}

void LoopbackWebService::releaseHeld() { ++holdGeneration; }

std::vector<LoopbackWebService::Request> LoopbackWebService::getRequests() const
{
    const juce::ScopedLock sl(lock);
    return log;
}

std::vector<LoopbackWebService::Request> LoopbackWebService::getRequests(const juce::String& path) const
{
    std::vector<Request> matching;
    // The loop runs over a copy of the log, so moving requests out of it leaves the log itself
    // intact.
    for (auto& request : getRequests())
        if (request.path == path)
            matching.push_back(std::move(request));
    return matching;
}

int LoopbackWebService::count(const juce::String& path) const { return static_cast<int>(getRequests(path).size()); }

int LoopbackWebService::getNumRequests() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(log.size());
}

void LoopbackWebService::clearLog()
{
    const juce::ScopedLock sl(lock);
    // Clears the requests only; the reply tables and the peak concurrency stay as they are.
    log.clear();
}
