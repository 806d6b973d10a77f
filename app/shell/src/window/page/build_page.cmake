# Builds the page in WEB_DIR with NPM: `npm ci` when node_modules is missing or older than the
# lock file, then `npm run build` (output in WEB_DIR/dist). Run with cmake -P.
if(NOT EXISTS "${WEB_DIR}/node_modules/.package-lock.json"
   OR "${WEB_DIR}/package-lock.json" IS_NEWER_THAN "${WEB_DIR}/node_modules/.package-lock.json")
  if(EXISTS "${WEB_DIR}/package-lock.json")
    set(install_args ci)
  else()
    set(install_args install)
  endif()
  execute_process(COMMAND "${NPM}" ${install_args} --no-audit --no-fund
    WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ${install_args} failed in ${WEB_DIR}")
  endif()
endif()
execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${WEB_DIR}")
endif()
