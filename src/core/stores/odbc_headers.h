#pragma once
// The ODBC system headers, the one way our code includes them. Windows'
// sql.h needs the types <windows.h> defines, so that comes first there.
// The narrow (char) functions stay what SQLDriverConnect and the others
// name even where UNICODE is defined (Qt's Windows builds define it): our
// text goes to the driver as UTF-8, which a Windows driver manager reads as
// such only where the process's code page is UTF-8.

#include "stores/windows_headers.h"

#ifndef SQL_NOUNICODEMAP
#define SQL_NOUNICODEMAP
#endif
#include <sql.h>
#include <sqlext.h>
