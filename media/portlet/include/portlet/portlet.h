#pragma once
#include <portlet/PortletSocket.h>
