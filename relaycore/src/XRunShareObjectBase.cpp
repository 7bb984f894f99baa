/*
 * Defines the base class's defaulted destructor out of line.
 */
#include <relaycore/XRunShareObjectBase.h>

XRunShareObjectBase::~XRunShareObjectBase() = default;
