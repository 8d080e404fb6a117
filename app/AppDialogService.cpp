#include "app/AppDialogService.h"

CAppDialogService::~CAppDialogService() = default;
