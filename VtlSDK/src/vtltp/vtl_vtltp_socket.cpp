// Send and receive paths of a session, and the send queue that cuts stream messages into trunks.
#include <cstring>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define SLOG(s, lvl, ...) vtl_log_write((s)->side, (lvl), __FILE__, __LINE__, __VA_ARGS__)

static void blockFree(vtl_vtltp_pending_block* b) {
  if (b->held) vtl_mem_ref_put(b->held, __FILE__, __LINE__);
  if (b->buf) VTL_FREE(b->buf);
  *b = vtl_vtltp_pending_block{};
}

static int blockEmpty(const vtl_vtltp_pending_block* b) {
  return b->front == 0 && b->back == 0 && (!b->held || b->heldStart >= b->heldEnd);
}

int vtl_vtltp_socket_init(vtl_vtltp_socket* s, int connId, int side, vtl_sock* base, int sendCap, int recvCap) {
  *s = vtl_vtltp_socket{};
  s->connId = connId;
  s->side = side;
  s->blockCap = sendCap;
  s->sendBlock.buf = static_cast<uint8_t*>(VTL_MALLOC(size_t(sendCap)));
  s->recvBuf = static_cast<uint8_t*>(VTL_MALLOC(size_t(recvCap)));
  if (!s->sendBlock.buf || !s->recvBuf) {
    vtl_vtltp_socket_destroy(s);
    return -1;
  }
  s->sendBlock.cap = sendCap;
  s->recvCap = recvCap;
  s->sendSock = base;
  s->recvSock = base;
  return 0;
}

void vtl_vtltp_socket_destroy(vtl_vtltp_socket* s) {
  blockFree(&s->sendBlock);
  blockFree(&s->oldBlock);
  if (s->recvBuf) VTL_FREE(s->recvBuf);
  s->recvBuf = nullptr;
  s->recvCap = s->recvFilled = 0;
  vtl_vtltp_socket_drop_roles(s);
}

void vtl_vtltp_socket_drop_roles(vtl_vtltp_socket* s) {
  s->sendSock = s->recvSock = s->newSock = s->oldSendSock = nullptr;
}

int vtl_vtltp_socket_complete(vtl_vtltp_socket* s) { return s->sendSock && s->recvSock ? 0 : -1; }

int vtl_vtltp_socket_recv(vtl_vtltp_socket* s, uint8_t** out, int* outLen) {
  if (!s->recvSock) return -1;
  if (s->recvFilled >= s->recvCap) {
    SLOG(s, VTL_LOG_ERROR, "vtl vtltp socket recv, sock recv data size > recv buffer size, conn=%d", s->connId);
    return -1;
  }
  int n = vtl_sock_recv(s->recvSock, s->recvBuf + s->recvFilled, s->recvCap - s->recvFilled, 0, 0);
  if (n > 0) s->recvFilled += n;
  *out = s->recvBuf;
  *outLen = s->recvFilled;
  return n;
}

void vtl_vtltp_socket_consume(vtl_vtltp_socket* s, int count) {
  if (count <= 0) return;
  if (count > s->recvFilled) count = s->recvFilled;
  memmove(s->recvBuf, s->recvBuf + count, size_t(s->recvFilled - count));
  s->recvFilled -= count;
}

int vtl_vtltp_socket_recv_capacity(vtl_vtltp_socket* s) { return s->recvCap; }

int vtl_vtltp_socket_grow_recv(vtl_vtltp_socket* s, int newCap) {
  if (newCap <= s->recvCap) return 0;
  auto* nb = static_cast<uint8_t*>(VTL_REALLOC(s->recvBuf, size_t(newCap)));
  if (!nb) return -1;
  s->recvBuf = nb;
  s->recvCap = newCap;
  return 0;
}

int _vtl_vtltp_socket_do_send(vtl_vtltp_socket* s, vtl_sock* sock, vtl_vtltp_pending_block* b) {
  vtl_iovec v[3];
  int n = 0;
  int heldLen = b->held ? b->heldEnd - b->heldStart : 0;
  if (b->front > 0) v[n++] = {b->buf, b->front};
  if (heldLen > 0) v[n++] = {static_cast<uint8_t*>(b->held) + b->heldStart, heldLen};
  if (b->back > 0) v[n++] = {b->buf + b->front, b->back};
  if (n == 0) {
    if (b->held) {
      vtl_mem_ref_put(b->held, __FILE__, __LINE__);
      b->held = nullptr;
    }
    return 1;
  }
  int sent = vtl_socket_send2(sock, v, n);
  if (sent < 0) {
    SLOG(s, VTL_LOG_ERROR, "vtl vtltp socket do send failed, call vtl_socket_send2 failed, conn=%d, ret=%d", s->connId,
         sent);
    return sent;
  }
  int total = b->front + heldLen + b->back;
  if (sent >= total) {
    b->front = b->back = 0;
    if (b->held) vtl_mem_ref_put(b->held, __FILE__, __LINE__);
    b->held = nullptr;
    b->heldStart = b->heldEnd = 0;
    return 1;
  }
  if (sent < b->front) {
    memmove(b->buf, b->buf + sent, size_t(b->front - sent + b->back));
    b->front -= sent;
  } else if (sent < b->front + heldLen) {
    b->heldStart += sent - b->front;
    memmove(b->buf, b->buf + b->front, size_t(b->back));
    b->front = 0;
  } else {
    int backSent = sent - b->front - heldLen;
    memmove(b->buf, b->buf + b->front + backSent, size_t(b->back - backSent));
    b->front = b->back - backSent;
    b->back = 0;
    if (b->held) vtl_mem_ref_put(b->held, __FILE__, __LINE__);
    b->held = nullptr;
    b->heldStart = b->heldEnd = 0;
  }
  return 0;
}

static int blockAppend(vtl_vtltp_socket* s, vtl_vtltp_pending_block* b, const uint8_t* data, int len, void* owner) {
  if (len <= 0) return 0;
  // A held block must stay the only one: a second owner or bytes after a held range go to the back copy.
  if (owner && !b->held && b->back == 0) {
    b->held = vtl_mem_ref_get(owner, __FILE__, __LINE__);
    b->heldStart = int(data - static_cast<uint8_t*>(owner));
    b->heldEnd = b->heldStart + len;
    return 0;
  }
  int64_t need = int64_t(b->front) + b->back + len;
  if (need > b->cap) {
    int64_t newCap = need / 4096 * 4096 + 8192;
    if (newCap > 0x7FFFFFFF) newCap = 0x7FFFFFFF;
    auto* nb = static_cast<uint8_t*>(VTL_REALLOC(b->buf, size_t(newCap)));
    if (!nb) {
      SLOG(s, VTL_LOG_ERROR, "data_len > send_buf_size, set buf failed, conn=%d", s->connId);
      return -1;
    }
    b->buf = nb;
    b->cap = int(newCap);
  }
  bool toFront = !b->held && b->back == 0;
  if (toFront) {
    memcpy(b->buf + b->front, data, size_t(len));
    b->front += len;
  } else {
    memcpy(b->buf + b->front + b->back, data, size_t(len));
    b->back += len;
  }
  return 0;
}

int vtl_vtltp_socket_flush(vtl_vtltp_socket* s) {
  if (s->oldSendSock) {
    int r = _vtl_vtltp_socket_do_send(s, s->oldSendSock, &s->oldBlock);
    if (r < 0) return r;
    if (r == 0) return 0;
    blockFree(&s->oldBlock);
    s->oldSendSock = nullptr;
  }
  if (!s->sendSock) return 1;
  return _vtl_vtltp_socket_do_send(s, s->sendSock, &s->sendBlock);
}

int vtl_vtltp_socket_has_pending(vtl_vtltp_socket* s) {
  return (s->oldSendSock != nullptr) || !blockEmpty(&s->sendBlock);
}

int vtl_vtltp_socket_send(vtl_vtltp_socket* s, const vtl_iovec* pieces, void* const* owners, int count, int force) {
  if (!s->sendSock) return -1;
  int64_t total64 = 0;
  for (int i = 0; i < count; ++i) total64 += pieces[i].len;
  if (total64 > 0x7FFFFFFF) return -1;
  int total = int(total64);
  int r = vtl_vtltp_socket_flush(s);
  if (r < 0) {
    SLOG(s, VTL_LOG_ERROR, "vtl vtltp socket send failed, call _vtl_vtltp_socket_do_send() failed, conn=%d, ret=%d",
         s->connId, r);
    return r;
  }
  int sent = 0;
  if (r == 1) {
    sent = vtl_socket_send2(s->sendSock, pieces, count);
    if (sent < 0) {
      SLOG(s, VTL_LOG_ERROR, "vtl vtltp socket send failed, call vtl_socket_send2 failed, conn=%d, ret=%d", s->connId,
           sent);
      return sent;
    }
    if (sent == 0 && !force) return 0;
    if (sent >= total) return total;
  } else if (!force) {
    return 0;
  }
  // Keep the unsent rest of every piece, in order: the trunk counts as sent.
  int skip = sent;
  for (int i = 0; i < count; ++i) {
    const auto* p = static_cast<const uint8_t*>(pieces[i].data);
    int len = pieces[i].len;
    if (skip >= len) {
      skip -= len;
      continue;
    }
    if (blockAppend(s, &s->sendBlock, p + skip, len - skip, owners ? owners[i] : nullptr) < 0) {
      SLOG(s, VTL_LOG_ERROR,
           "vtl vtltp socket send failed, call _vtl_vtltp_socket_send_buffer_write() failed, conn=%d, ret=%d",
           s->connId, -1);
      return -1;
    }
    skip = 0;
  }
  return total;
}

int vtl_vtltp_socket_begin_switch(vtl_vtltp_socket* s, vtl_sock* newSock) {
  if (s->newSock) return -1;
  s->newSock = newSock;
  SLOG(s, VTL_LOG_INFO, "P2P set new_net_sock, sock=%d, conn=%d", newSock ? newSock->fd : -1, s->connId);
  return 0;
}

int vtl_vtltp_socket_switch_send(vtl_vtltp_socket* s) {
  if (!s->newSock || s->oldSendSock || !blockEmpty(&s->oldBlock)) return -1;
  blockFree(&s->oldBlock);
  s->oldSendSock = s->sendSock;
  s->oldBlock = s->sendBlock;
  s->sendBlock = vtl_vtltp_pending_block{};
  s->sendBlock.buf = static_cast<uint8_t*>(VTL_MALLOC(size_t(s->blockCap)));
  s->sendBlock.cap = s->sendBlock.buf ? s->blockCap : 0;
  s->sendSock = s->newSock;
  SLOG(s, VTL_LOG_INFO, "P2P set send sock, send_sock=%d, conn=%d", s->sendSock->fd, s->connId);
  return 0;
}

int vtl_vtltp_socket_switch_recv(vtl_vtltp_socket* s) {
  if (!s->newSock) return -1;
  s->recvSock = s->newSock;
  s->recvFilled = 0;
  SLOG(s, VTL_LOG_INFO, "P2P set recv sock=%d, conn=%d", s->recvSock->fd, s->connId);
  return 0;
}

void vtl_vtltp_socket_end_switch(vtl_vtltp_socket* s) { s->newSock = nullptr; }

// ---- send queue --------------------------------------------------------------------------------------

static void releaseData(uint8_t* data, int byRef) {
  if (!data) return;
  if (byRef)
    vtl_mem_ref_put(data, __FILE__, __LINE__);
  else
    VTL_FREE(data);
}

int vtl_vtltp_send_queue_init(vtl_vtltp_send_queue* q, int connId) {
  q->connId = connId;
  q->current = -1;
  for (auto& sl : q->slots) sl = vtl_vtltp_slot{};
  q->items = vtl_array_create(int(sizeof(vtl_vtltp_queue_item)), 16);
  return q->items ? 0 : -1;
}

void vtl_vtltp_send_queue_destroy(vtl_vtltp_send_queue* q) {
  for (auto& sl : q->slots) {
    if (sl.offset >= 0) releaseData(sl.data, sl.byRef);
    sl = vtl_vtltp_slot{};
  }
  if (q->items) {
    for (int i = 0; i < vtl_array_size(q->items); ++i) {
      auto* it = static_cast<vtl_vtltp_queue_item*>(vtl_array_at(q->items, i));
      releaseData(it->data, it->byRef);
    }
    vtl_array_destroy(q->items);
  }
  q->items = nullptr;
}

int vtl_vtltp_send_queue_add(vtl_vtltp_send_queue* q, int slot, const vtl_vtltp_queue_item* item) {
  if (slot < 0 || slot > 15 || item->len < 0 || !q->items) return -1;
  vtl_vtltp_queue_item copy = *item;
  copy.slot = slot;
  if (item->byRef) {
    copy.data = static_cast<uint8_t*>(vtl_mem_ref_get(item->data, __FILE__, __LINE__));
  } else {
    copy.data = static_cast<uint8_t*>(VTL_MALLOC(size_t(item->len > 0 ? item->len : 1)));
    if (!copy.data) return -1;
    if (item->len > 0) memcpy(copy.data, item->data, size_t(item->len));
  }
  auto* dst = static_cast<vtl_vtltp_queue_item*>(vtl_array_push(q->items));
  if (!dst) {
    releaseData(copy.data, copy.byRef);
    return -1;
  }
  *dst = copy;
  q->slots[slot].waiting++;
  return 0;
}

int vtl_vtltp_send_queue_empty(vtl_vtltp_send_queue* q) {
  for (auto& sl : q->slots)
    if (sl.offset >= 0) return 0;
  return !q->items || vtl_array_size(q->items) == 0;
}

int vtl_vtltp_send_queue_next(vtl_vtltp_send_queue* q, int maxTrunk, vtl_vtltp_chunk* c) {
  int slot = -1;
  for (int i = 0; i < 16; ++i)
    if (q->slots[i].offset >= 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    for (int i = 0; i < 16 && slot < 0; ++i) {
      if (q->slots[i].waiting <= 0) continue;
      for (int k = 0; k < vtl_array_size(q->items); ++k) {
        auto* it = static_cast<vtl_vtltp_queue_item*>(vtl_array_at(q->items, k));
        if (it->slot != i) continue;
        vtl_vtltp_slot& sl = q->slots[i];
        sl.offset = 0;
        sl.streamId = it->streamId;
        sl.serviceId = it->serviceId;
        sl.data = it->data;
        sl.len = it->len;
        sl.byRef = it->byRef;
        sl.done = it->done;
        sl.waiting--;
        vtl_array_erase(q->items, k);
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return 0;
  vtl_vtltp_slot& sl = q->slots[slot];
  int headerLen = 0;
  if (sl.offset == 0) {
    VtlVtltpMessageHeader h = VTL_VTLTP_MESSAGE_HEADER__INIT;
    h.has_service_id = 1;
    h.service_id = sl.serviceId;
    h.has_playload = 1;
    h.playload = uint32_t(sl.len);
    headerLen = vtl_pb_pack_prefixed_into(&h.base, q->header, int(sizeof q->header));
    if (headerLen < 0) return 0;
  }
  int room = maxTrunk - 24 - headerLen;
  if (room < 0) room = 0;
  int dataLen = sl.len - sl.offset;
  if (dataLen > room) dataLen = room;
  c->streamId = sl.streamId;
  c->serviceId = sl.serviceId;
  void* owner = sl.byRef ? sl.data : nullptr;
  if (headerLen > 0) {
    c->part[0] = {q->header, headerLen};
    c->owner[0] = nullptr;
    c->part[1] = {sl.data + sl.offset, dataLen};
    c->owner[1] = owner;
    c->parts = 2;
  } else {
    c->part[0] = {sl.data + sl.offset, dataLen};
    c->owner[0] = owner;
    c->part[1] = {nullptr, 0};
    c->owner[1] = nullptr;
    c->parts = 1;
  }
  q->lastDataLen = dataLen;
  q->current = slot;
  return c->parts;
}

int vtl_vtltp_send_queue_done(vtl_vtltp_send_queue* q, int sent, int* streamId, int* serviceId,
                              vtl_vtltp_done_cb* done) {
  int slot = q->current;
  q->current = -1;
  if (slot < 0 || !sent) return 0;
  vtl_vtltp_slot& sl = q->slots[slot];
  sl.offset += q->lastDataLen;
  if (sl.offset < sl.len) return 0;
  if (streamId) *streamId = sl.streamId;
  if (serviceId) *serviceId = sl.serviceId;
  if (done) *done = sl.done;
  releaseData(sl.data, sl.byRef);
  int waiting = sl.waiting;
  sl = vtl_vtltp_slot{};
  sl.waiting = waiting;
  return 1;
}
