#pragma once
// Umbrella header of the platform layer.
#include <platform/Base64.h>
#include <platform/Event.h>
#include <platform/Gbk.h>
#include <platform/MessagePump.h>
#include <platform/Tick.h>
#include <platform/Uuid.h>
