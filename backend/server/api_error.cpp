/*
 * Gives each error kind the HTTP status its answer carries.
 */
#include "backend/server/api_error.h"

namespace tessel::backend {

int http_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::bad_request: return 400;
    case ErrorKind::unauthorized: return 401;
    case ErrorKind::forbidden: return 403;
    case ErrorKind::not_found: return 404;
    case ErrorKind::conflict: return 409;
    case ErrorKind::too_large: return 413;
    case ErrorKind::unsupported_media_type: return 415;
    case ErrorKind::too_many_requests: return 429;
    case ErrorKind::internal: return 500;
  }
  // Reached by a value that matches no enumerator; without a default label, compilers can warn
  // about a kind left out above.
  return 500;
}

}  // namespace tessel::backend
