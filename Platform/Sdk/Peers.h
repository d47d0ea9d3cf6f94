// Direct connections between two clients, and files sent over them. Each object has one sink, which is never called
// from inside a call to the object, and which may close or release the object from inside its own call.
#pragma once

#include "Sdk/Data.h"

enum class LongConnectionState : DWORD {
    New = 0,
    Locating = 1,
    Connecting = 2,
    HandShaking = 3,
    Connected = 4,
    Closed = 5,
};

// Accepted is followed by ConnectionEvent::Connected. Failed: the peer is away, cannot be reached, or refused.
enum class HandShakeEvent : int { Started = 0, Accepted = 1, Failed = 2 };

// Lost: a connection that was up has ended, and not by Close.
enum class ConnectionEvent : int { Connected = 1, Lost = 2 };

enum class FileTransferResult : int { Succeeded = 0, ConnectionLost, Stalled, TooLarge, NotStored };

// A transfer fails when it makes no progress for this long. A receiver's wait for the offer counts too.
constexpr DWORD kFileTransferStallMs = 30000;
constexpr DWORD kMaxFileTransferSize = 3 * 1024 * 1024;

struct IYKLongConnection;
struct IYKFileReceiver;
struct IYKFileSender;

// An incoming connection has the application and the user that the peer gave.
struct IYKLongConnectionInfo : IUnknown {
    STDMETHOD(SetAppGuid)(REFGUID app) = 0;
    STDMETHOD(GetAppGuid)(GUID* app) = 0;
    STDMETHOD(SetAppNumber)(DWORD number) = 0;
    STDMETHOD(SetPeerUin)(DWORD uin) = 0;
    STDMETHOD(GetPeerUin)(DWORD* uin) = 0;
};
COM_INTERFACE(IYKLongConnectionInfo, IUnknown, "{B94D07E3-6A2F-4C51-8E3B-D07F4152A9C6}");

struct IYKLongConnectionSink : IUnknown {
    STDMETHOD(OnRecvData)(IYKLongConnection* connection, const BYTE* data, DWORD size) = 0;
    STDMETHOD(OnConnectionEvent)(IYKLongConnection* connection, ConnectionEvent event) = 0;
    STDMETHOD(OnHandShakeEvent)(IYKLongConnection* connection, HandShakeEvent event) = 0;
};
COM_INTERFACE(IYKLongConnectionSink, IUnknown, "{2E81C6B5-94D0-47A3-B6F9-3C58A1E07D24}");

struct IYKLongConnection : IUnknown {
    STDMETHOD(Advise)(IYKLongConnectionSink* sink) = 0;
    STDMETHOD(Unadvise)(IYKLongConnectionSink* sink) = 0;
    STDMETHOD(GetInfo)(IYKLongConnectionInfo** info) = 0;
    STDMETHOD(GetState)(LongConnectionState* state) = 0;
    // Calls the peer that the info names. It waits for as long as the caller does.
    STDMETHOD(RequestHandShake)() = 0;
    STDMETHOD(Accept)() = 0;
    // Of the send information, the WORD "wCmd_SendInfo" travels with the data; a stream has no use for the rest.
    STDMETHOD(SendData)(IYKData* sendInfo, const BYTE* data, DWORD size) = 0;
    // The connection's sink hears nothing more; a transfer on it fails. Releasing the connection closes it too.
    STDMETHOD(Close)() = 0;
};
COM_INTERFACE(IYKLongConnection, IUnknown, "{F0A3594C-1D87-4B2E-9C60-7E4B8D25C1A3}");

struct IHostLongConnectionFactory : IUnknown {
    // With request 0 a new connection; otherwise the one that OnBeRequested is announcing.
    STDMETHOD(CreateConnection)(DWORD request, IYKLongConnection** connection) = 0;
};
COM_INTERFACE(IHostLongConnectionFactory, IUnknown, "{28758122-298E-4380-A3C7-808A16EB917E}");

struct IYKLongCnnAppBeRequested : IUnknown {
    // The peer is refused unless an extension takes the connection during this call.
    STDMETHOD(OnBeRequested)(REFGUID app, DWORD request, DWORD uin) = 0;
};
COM_INTERFACE(IYKLongCnnAppBeRequested, IUnknown, "{009AB745-D1FA-4069-9FEA-6A36CC4BA1F3}");

struct IYKFileReceiverSink : IUnknown {
    // The name is the peer's text, and no path to use.
    STDMETHOD(OnFileRequest)(IYKFileReceiver* receiver, LPCWSTR offeredName) = 0;
    STDMETHOD(OnComplete)(IYKFileReceiver* receiver, FileTransferResult result) = 0;
};
COM_INTERFACE(IYKFileReceiverSink, IUnknown, "{8D16F4A2-C539-40BE-A278-61B0E93F5D47}");

// Receives one file. Created with its own identifier as the class key. Once attached it completes exactly once, unless
// it is released first.
struct IYKFileReceiver : IUnknown {
    STDMETHOD(Attach)(IYKLongConnection* connection) = 0;
    STDMETHOD(Advise)(IYKFileReceiverSink* sink) = 0;
    STDMETHOD(Unadvise)(IYKFileReceiverSink* sink) = 0;
    // Takes the offered file. What is at the path stays until the file is complete.
    STDMETHOD(AcceptFile)(LPCWSTR path) = 0;
};
COM_INTERFACE(IYKFileReceiver, IUnknown, "{50215BC9-6F30-41BB-A402-082EF5C6D20F}");

struct IYKFileSenderSink : IUnknown {
    STDMETHOD(OnComplete)(IYKFileSender* sender, FileTransferResult result) = 0;
};
COM_INTERFACE(IYKFileSenderSink, IUnknown, "{43B7E95D-08CA-4D16-B3E4-9A2C6F71D850}");

// Sends one file. Created with its own identifier as the class key.
struct IYKFileSender : IUnknown {
    STDMETHOD(Attach)(IYKLongConnection* connection) = 0;
    STDMETHOD(Advise)(IYKFileSenderSink* sink) = 0;
    STDMETHOD(Unadvise)(IYKFileSenderSink* sink) = 0;
    // Fails, and then never completes, for a file that cannot be read or is too large. Otherwise it completes exactly
    // once, unless the sender is released first.
    STDMETHOD(SendFile)(LPCWSTR path) = 0;
};
COM_INTERFACE(IYKFileSender, IUnknown, "{319BAEC5-D87D-492E-80F0-8D5364E248F1}");
