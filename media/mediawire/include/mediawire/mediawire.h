#pragma once
#include <mediawire/MediaDatagram.h>
#include <mediawire/MediaEngine.h>
#include <mediawire/MediaSession.h>
