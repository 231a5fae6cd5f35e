add_library(qm_engine STATIC
    WordEngine.cpp
)
target_include_directories(qm_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qm_engine PUBLIC qm_system)
