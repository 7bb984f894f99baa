#pragma once
// Umbrella header of the client core.
//
// How the windows use it:
//   ClientSettings / StartOptions  settings from the INI file and the command line
//   ClientSession                  create one per client, connect its signals, call start()
//   ClientSession::eventTable()    where a feature registers the server events it handles
//   Diagnostics                    the log categories and the verbose switch
//   ClientSession::friends()       the FriendList model for the friend tree
//   ChatLine / MessagePart         what a chat window shows for one message
//   accountlist, ConversationLog   the two files the client keeps
//   SessionFiles / FileTransfers   files sent between clients, joined to a session
#include <clientcore/calls/MediaEvents.h>
#include <clientcore/chats/ChatBook.h>
#include <clientcore/chats/ChatLine.h>
#include <clientcore/chats/RichAssembler.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/SafeNames.h>
#include <clientcore/common/Settings.h>
#include <clientcore/common/WorkerQueue.h>
#include <clientcore/files/FileEvents.h>
#include <clientcore/files/FileNames.h>
#include <clientcore/files/FileTransferHost.h>
#include <clientcore/files/FileTransfers.h>
#include <clientcore/files/SessionFiles.h>
#include <clientcore/friends/FriendDesk.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/link/CallQueue.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/MessageWire.h>
#include <clientcore/link/Records.h>
#include <clientcore/link/ServerLink.h>
#include <clientcore/session/AccountList.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/InboundEvents.h>
#include <clientcore/session/SessionSwitches.h>
#include <clientcore/session/StartOptions.h>
