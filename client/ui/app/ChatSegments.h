#pragma once
// A message's parts from the core as the chat window shows them.

#include <clientcore/chats/ChatLine.h>

#include "ChatWindow.h"

ChatWindow::Segments segmentsOf(const QList<clientcore::MessagePart>& parts);
