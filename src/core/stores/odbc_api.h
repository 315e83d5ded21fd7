#pragma once
// The ODBC C API's headers, the one way our files include them: on Windows
// they need <windows.h> first.

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
