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
#include <clientcore/AccountList.h>
#include <clientcore/Alerts.h>
#include <clientcore/CallQueue.h>
#include <clientcore/ChatBook.h>
#include <clientcore/ChatLine.h>
#include <clientcore/ClientPaths.h>
#include <clientcore/ClientSession.h>
#include <clientcore/ConnectionKeeper.h>
#include <clientcore/ConversationLog.h>
#include <clientcore/Diagnostics.h>
#include <clientcore/EventDecode.h>
#include <clientcore/EventTable.h>
#include <clientcore/FileEvents.h>
#include <clientcore/FileNames.h>
#include <clientcore/FileTransferHost.h>
#include <clientcore/FileTransfers.h>
#include <clientcore/FriendDesk.h>
#include <clientcore/FriendList.h>
#include <clientcore/InboundEvents.h>
#include <clientcore/MediaEvents.h>
#include <clientcore/MessageWire.h>
#include <clientcore/Records.h>
#include <clientcore/RichAssembler.h>
#include <clientcore/SafeNames.h>
#include <clientcore/ServerLink.h>
#include <clientcore/SessionFiles.h>
#include <clientcore/SessionSwitches.h>
#include <clientcore/Settings.h>
#include <clientcore/StartOptions.h>
#include <clientcore/WorkerQueue.h>
