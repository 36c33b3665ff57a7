// Registration of the cloud link's error codes.
#include "cloud/cloud_errno.h"

#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"

namespace Zorbel::Cloud::Error {
namespace {

struct Row {
  ErrNo Number;
  const char* ID;
  const char* Description;
};

// Messages in the internal character set (accented letters as escapes).
constexpr Row ERRORS[] = {
    {CLOUD_NOT_BUILT, "CLOUD_NOT_BUILT", "Enlace MQTT no incluido en este programa"},
    {CLOUD_INVALID_MESSAGE, "CLOUD_INVALID_MESSAGE", "Mensaje MQTT inv\xA0lido"},
    {CLOUD_COMMAND_EXPIRED, "CLOUD_COMMAND_EXPIRED", "Comando vencido"},
    {CLOUD_UNKNOWN_CONTROLLER, "CLOUD_UNKNOWN_CONTROLLER", "Controlador desconocido"},
    {CLOUD_QUEUE_FULL, "CLOUD_QUEUE_FULL", "Cola del controlador llena"},
    {CLOUD_LIBRARY_ERROR, "CLOUD_LIBRARY_ERROR", "Error de la biblioteca MQTT"},
};

}  // namespace

void Init() {
  for (const Row& row : ERRORS) {
    VXB::Error::RegisterErrNo(VXP::Error::APPLICATION_NAME, CLOUD, row.Number, row.ID,
                              row.Description);
  }
}

}  // namespace Zorbel::Cloud::Error
