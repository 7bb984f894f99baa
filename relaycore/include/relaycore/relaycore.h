#pragma once
// Umbrella header of the share-object client engine.
#include <relaycore/RunBaseST.h>
#include <relaycore/XClientNetCtrl.h>
#include <relaycore/XClientOneNet.h>
#include <relaycore/XClientShareObject.h>
#include <relaycore/XRunShareObjectBase.h>
