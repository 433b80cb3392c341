# Build configuration values. The development defaults point at the stand-in services of
# tools/standin (run `make standin`); a release build overrides them with -D on the cmake line
# or with a file given as -DVEXTRAL_CONFIG_FILE=path (a CMake script of set(... CACHE ...) lines).
if(VEXTRAL_CONFIG_FILE)
  include(${VEXTRAL_CONFIG_FILE})
endif()

set(VEXTRAL_PRODUCT_NAME "VextralDesktop" CACHE STRING "Product name (log file base name)")
set(VEXTRAL_BUNDLE_ID "com.quorv.vextralmac" CACHE STRING "Names the per-user data and log folders")
set(VEXTRAL_VERSION "${PROJECT_VERSION}" CACHE STRING "Application version")
set(VEXTRAL_API_BASE "http://127.0.0.1:18080/api/" CACHE STRING "Vendor cloud service base address")
set(VEXTRAL_API_BASE_HTTP "http://localhost:18080/api/" CACHE STRING "Second, plain-HTTP origin of the vendor service")
# Signing secret: exactly 75 bytes. Never logged, returned or sent.
set(VEXTRAL_SIGN_SECRET "vextral-development-signing-secret-not-for-release-0123456789abcdefghijklmn"
    CACHE STRING "Request signing secret (75 bytes)")
set(VEXTRAL_UPDATE_ENDPOINT "http://127.0.0.1:18080/updater/update.json" CACHE STRING "Update manifest")
set(VEXTRAL_UPDATE_PUBKEY "" CACHE STRING "Update public key (Base64 of the minisign public-key file)")
set(VEXTRAL_TABLE_HOST "127.0.0.1:18081" CACHE STRING "Table recognition service host")
set(VEXTRAL_TABLE_SECRET_ID "AKIDstandin0000000000000000000000000" CACHE STRING "Table service access-key id")
set(VEXTRAL_FORMULA_APP_ID "standin01" CACHE STRING "Formula service application id")
set(VEXTRAL_HELP_URL "http://127.0.0.1:18080/help" CACHE STRING "Help address")
set(VEXTRAL_FEEDBACK_URL "http://127.0.0.1:18080/feedback" CACHE STRING "Feedback address")
set(VEXTRAL_API_DOC_URL "http://127.0.0.1:18080/docs/api" CACHE STRING "API documentation address")
set(VEXTRAL_FORMULA_DOC_URL "http://127.0.0.1:18080/docs/formula" CACHE STRING "Supported formulas address")

string(LENGTH "${VEXTRAL_SIGN_SECRET}" _secret_len)
if(NOT _secret_len EQUAL 75)
  message(FATAL_ERROR "VEXTRAL_SIGN_SECRET must be 75 bytes, is ${_secret_len}")
endif()

# One generated header; the pages ask the host for the values they need (never the secret).
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
