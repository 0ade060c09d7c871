// Video view port: draws decoded YUV 4:2:0 pictures with OpenGL ES 2 into its own drawing surface
// (MyUIView), once full size or twice side by side, and presents the surface. GL work runs on the thread
// that renders; a handle must not be rendered and closed at the same time.
#pragma once

#include <cstdint>
#include <memory>

class MyUIView;

struct QLO_Handle;

struct QLO_Picture {
  const uint8_t* pY = nullptr;
  int32_t nYPitch = 0;
  const uint8_t* pU = nullptr;  // first chroma plane: the Cr samples
  int32_t nUPitch = 0;
  const uint8_t* pV = nullptr;  // second chroma plane: the Cb samples
  int32_t nVPitch = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nDecodeResult = 0;  // 0: nothing new to draw
};

// Null when the surface, the program or an allocation failed.
QLO_Handle* QLO_Open();
std::shared_ptr<MyUIView> QLO_GetView(QLO_Handle* h);
// The rectangle (surface pixels) that pictures are drawn into from the second render after the call on.
int QLO_ViewPort(QLO_Handle* h, int left, int top, int width, int height);
// 2 when the surface was rebuilt (nothing presented), 1 after a presentation, -1 for a null handle.
int QLO_Render(QLO_Handle* h, const QLO_Picture* picture);
int QLO_SetViewCount(QLO_Handle* h, int count);
int QLO_Clear(QLO_Handle* h);
void QLO_Close(QLO_Handle* h);
