#pragma once
// Umbrella header of the client core: every public header, wing by wing
// (README.md beside this library says what each wing holds).
//
// How the windows use it:
//   ClientSettings / StartOptions  settings from the INI file and the command line
//   ClientSession                  create one per client, connect its signals, call start()
//   ClientSession::calls()         voice and video calls; attach the media engine and questions
//   ClientSession::files()         files between clients; attach the dialogs
//   ClientSession::friends()       the FriendList model for the friend tree
//   ClientSession::eventTable()    where a part registers the server events it handles
//   Diagnostics                    the log categories and the verbose switch
//   ChatLine / MessagePart         what a chat window shows for one message
//   accountlist, ConversationLog   the two files the client keeps

// link
#include <clientcore/link/CallQueue.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/MessageWire.h>
#include <clientcore/link/Records.h>
#include <clientcore/link/ServerLink.h>

// session
#include <clientcore/session/AccountList.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/InboundEvents.h>
#include <clientcore/session/SessionSwitches.h>
#include <clientcore/session/StartOptions.h>
#include <clientcore/session/UpdateChecker.h>

// chats
#include <clientcore/chats/ArrivalNotices.h>
#include <clientcore/chats/ChatAttention.h>
#include <clientcore/chats/ChatBook.h>
#include <clientcore/chats/ChatLine.h>
#include <clientcore/chats/ChatOutbox.h>
#include <clientcore/chats/ChatTranscript.h>
#include <clientcore/chats/Emoticons.h>
#include <clientcore/chats/RichAssembler.h>

// friends
#include <clientcore/friends/FriendDesk.h>
#include <clientcore/friends/FriendList.h>

// history
#include <clientcore/history/ChatHistory.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/history/HistoryIndex.h>
#include <clientcore/history/LogEntries.h>

// files
#include <clientcore/files/FileNames.h>
#include <clientcore/files/FileTransferHost.h>
#include <clientcore/files/FileTransfers.h>

// calls
#include <clientcore/calls/CallControl.h>
#include <clientcore/calls/CallPorts.h>

// directory
#include <clientcore/directory/DirectoryQueries.h>
#include <clientcore/directory/DirectoryWorker.h>
#include <clientcore/directory/RegistrationWorker.h>
#include <clientcore/directory/WebService.h>

// common
#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/Notifier.h>
#include <clientcore/common/PostTo.h>
#include <clientcore/common/SafeNames.h>
#include <clientcore/common/Settings.h>
#include <clientcore/common/WorkerQueue.h>
