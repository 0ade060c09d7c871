# Audio fixtures: speech and tones at 8 kHz, level and pitch measures, and the clocked audio rig with its
# echo path. Kept apart from tk_media so only audio tests link the audio device layer.
add_library(tk_audio STATIC ${CMAKE_CURRENT_LIST_DIR}/audio_fixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_rig.cpp)
target_include_directories(tk_audio PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tk_audio PUBLIC tk_media tk_core tv_audio Threads::Threads)
