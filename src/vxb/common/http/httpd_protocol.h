// Internal operations of the HTTP engine shared by its source files: the
// receive path (deadline-bound, stop-aware), the steps of reading one
// request, multipart bodies and file content. Not for handlers.
//
// A request is read in three steps, the same whether the engine receives
// it itself (httpdReadRequest) or the connection set gathered it: the head
// is parsed (httpdParseHead, as bytes arrive), judged (_httpd_judge, once,
// when the parser has its verdict) and, when it may go on and its body is
// in, taken into the request record (_httpd_takeRequest), with the body
// read from the bytes already received.
//
// Thread safety: as the engine, one thread per engine.
#ifndef VXB_COMMON_HTTPD_PROTOCOL_H_
#define VXB_COMMON_HTTPD_PROTOCOL_H_

#include <cstdint>
#include <string_view>

#include "vxb/common/http/httpd_api.h"
#include "vxb/common/http/httpd_head.h"
#include "vxb/common/runtime/debug.h"

namespace VXB::HTTP {

// Debug channels of the engine: "HTTP API" and "HTTP Protocol".
Debug::Debugger& ApiDebugger();
Debug::Debugger& ProtocolDebugger();

// Puts the response back to its initial state (200, text/html).
void _httpd_resetResponse(httpd* server);
// Starts a request: response reset, request record zeroed, variables freed,
// nothing of the body read.
void _httpd_beginRequest(httpd* server);
// Starts the overall deadline for the next stretch of reading.
void _httpd_startDeadline(httpd* server);
// Appends one receive from the connection to the engine's own buffer
// (received then shows it); false when nothing came before the deadline,
// the stop flag or the end of the connection.
bool _httpd_receive(httpd* server);
// Makes the engine answer into Answer a request gathered elsewhere, whose
// bytes from its first one are Received (not copied: they must stay put
// until the request ends), as if it came from ClientAddress.
void _httpd_useReceived(httpd* server, Driver::Generic* Answer, const char* ClientAddress,
                        std::string_view Received);
// Judges a head the parser has given its verdict on (COMPLETE or REFUSED)
// for the request in received: a refused head and one the door checks turn
// away are answered here (httpd_gate.h). 0 when the request may go on
// ("100 Continue" sent when asked for), -1 when it ended here.
int _httpd_judge(httpd* server, const httpHead& Head);
// Takes a head that passed _httpd_judge into the request record, with a
// fresh response: path, fields, variables from cookies, a form or
// multipart body and the query; the body is left at its first byte for the
// page. Form and multipart
// bodies must be whole in received by now. 0 when ready to process; -1
// when the request ended (a body refused is answered, one cut short is
// not).
int _httpd_takeRequest(httpd* server, const httpHead& Head);
// What becomes of a body: read by the page, or decoded into variables
// before it runs (a form or multipart body with a Content-Length above 0).
enum class BodyKind { PAGE, FORM, MULTIPART };
BodyKind _httpd_bodyKind(const httpHead& Head, std::string_view Bytes);
// Body reading bounded by the Content-Length: up to size bytes, false when
// nothing came.
bool _httpd_readBody(httpd* server, Byte* buffer, unsigned& size);
// Parses a whole multipart body; 0 when accepted, else the HTTP status it
// was refused with (already answered).
int _httpd_parseMultipart(httpd* server, std::string_view Body);
// Serving file, directory-entry and static content.
void _httpd_sendFile(httpd* server, const char* path);
void _httpd_sendDirectoryEntry(httpd* server, httpContent* entry, const char* name);
void _httpd_sendStatic(httpd* server, const char* data);
// Writes text with "${name}" replaced by the variable's value (encoded as
// for httpdOutput); the count of bytes written goes to written.
bool _httpd_sendExpandedText(httpd* server, const char* text, unsigned length, unsigned& written);
// Writes a variable value into the answer, entity-encoded when the answer
// is HTML or XML.
bool _httpd_sendValue(httpd* server, const char* value);
// Closes the current connection: when body bytes may still be unread the
// sending side is shut first and the rest drained briefly, so that the
// client reads the whole answer before the connection goes away.
void _httpd_closeConnection(httpd* server);
// Refuses the request with Status (logged with Why): the answer is sent
// at once and -1 given.
int _httpd_refuse(httpd* server, const char* status, const char* why);
// Sends the interim "HTTP/1.1 100 Continue"; false when the connection failed.
bool _httpd_sendContinue(httpd* server);
// Case-insensitive prefix test.
bool _httpd_startsWith(const char* text, const char* prefix);
// Bounded copy; always terminated.
void _httpd_copy(char* target, unsigned size, const char* source, unsigned length);

}  // namespace VXB::HTTP

#endif  // VXB_COMMON_HTTPD_PROTOCOL_H_
