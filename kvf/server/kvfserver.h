#pragma once

class MessageDispatcher;

// Enters the server's command handlers into the dispatcher's table (the
// built-in ones of every program are entered by KVFRegisterBuiltinHandlers)
// and installs the framework's own database objects.
void KVFRegisterServerHandlers();

// Makes the framework's start-up register these handlers, run programs in
// service mode through KVFService and create the backup agent. Any program
// that carries this library gets it when the library loads.
void KVFInstallServerStartupServices();

// Whether the dispatcher serves a peer of this program's server socket, as
// opposed to the server this program is a client of.
bool KVFIsServerSide(const MessageDispatcher &dispatcher);

// The framework's own database objects (message 23).
void KVFBuiltinObjectCmd(MessageDispatcher &dispatcher);

class QString;

// Days a new password stays valid (kvf_settings); raises "Internal error"
// when the settings row is missing.
QString KVFPasswordExpiryDays(MessageDispatcher &dispatcher);
