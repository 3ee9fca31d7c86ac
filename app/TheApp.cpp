// The one application object of the program. Kept out of the application library so that
// tests can make their own.
#include "app/ServiceManagerApp.h"

CServiceManagerApp theApp;
