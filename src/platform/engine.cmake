# The "Word.Application" server on a headless LibreOffice.
#
# Debian ships the UNO base headers but not those of the office API types:
# they are generated from the type libraries at build time.

set(QM_LO_PROGRAM_DIR /usr/lib/libreoffice/program)
set(QM_LO_SDK_DIR /usr/lib/libreoffice/sdk)
set(QM_UNO_TYPES
    com.sun.star.uno.XWeak
    com.sun.star.uno.XAggregation
    com.sun.star.lang.XTypeProvider
    com.sun.star.uno.XComponentContext
    com.sun.star.uno.RuntimeException
    com.sun.star.uno.DeploymentException
    com.sun.star.lang.XMultiComponentFactory
    com.sun.star.lang.XMultiServiceFactory
    com.sun.star.lang.XComponent
    com.sun.star.lang.XEventListener
    com.sun.star.lang.DisposedException
    com.sun.star.lang.IllegalArgumentException
    com.sun.star.connection.Connector
    com.sun.star.connection.NoConnectException
    com.sun.star.bridge.BridgeFactory
    com.sun.star.bridge.XBridge
    com.sun.star.frame.Desktop
    com.sun.star.frame.XStorable
    com.sun.star.frame.XLoadable
    com.sun.star.util.XCloseable
    com.sun.star.util.XChangesBatch
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.NamedValue
    com.sun.star.document.MacroExecMode
    com.sun.star.document.UpdateDocMode
    com.sun.star.document.XTypeDetection
    com.sun.star.container.XNameAccess
    com.sun.star.container.XNameReplace
    com.sun.star.configuration.theDefaultProvider
    com.sun.star.io.IOException
    com.sun.star.task.ErrorCodeIOException
)
set(QM_UNO_HEADER_DIR ${CMAKE_CURRENT_BINARY_DIR}/uno-headers)
set(QM_UNO_STAMP ${QM_UNO_HEADER_DIR}/.stamp)
list(TRANSFORM QM_UNO_TYPES PREPEND "-T" OUTPUT_VARIABLE qm_uno_type_args)
add_custom_command(
    OUTPUT ${QM_UNO_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QM_UNO_HEADER_DIR}
    COMMAND ${QM_LO_SDK_DIR}/bin/cppumaker -Gc -O${QM_UNO_HEADER_DIR} ${qm_uno_type_args}
            ${QM_LO_PROGRAM_DIR}/types.rdb ${QM_LO_PROGRAM_DIR}/types/offapi.rdb
    COMMAND ${CMAKE_COMMAND} -E touch ${QM_UNO_STAMP}
    DEPENDS ${QM_LO_PROGRAM_DIR}/types.rdb ${QM_LO_PROGRAM_DIR}/types/offapi.rdb
    COMMENT "Generating UNO headers"
    VERBATIM)
add_custom_target(qm_uno_headers DEPENDS ${QM_UNO_STAMP})

add_library(qm_engine STATIC
    WordEngine.cpp
    EngineProcess.cpp
)
add_dependencies(qm_engine qm_uno_headers)
target_include_directories(qm_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# UNO stays inside this library: its include paths are private.
target_include_directories(qm_engine SYSTEM PRIVATE ${QM_UNO_HEADER_DIR} /usr/include/libreoffice)
target_compile_definitions(qm_engine PRIVATE UNX GCC LINUX CPPU_ENV=gcc3
    QM_LO_PROGRAM_DIR="${QM_LO_PROGRAM_DIR}")
target_link_directories(qm_engine PUBLIC ${QM_LO_SDK_DIR}/lib)
target_link_libraries(qm_engine PUBLIC qm_automation qm_system uno_cppuhelpergcc3 uno_cppu uno_sal)
target_link_options(qm_engine INTERFACE
    "LINKER:-rpath-link,${QM_LO_PROGRAM_DIR}"
    "LINKER:-rpath,${QM_LO_PROGRAM_DIR}")
