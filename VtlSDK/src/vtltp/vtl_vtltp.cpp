// The transport session: trunk framing, the reader and writer halves of a pass, trunk commands with the
// keep-alive exchange, the in-band switch to a peer-to-peer socket and the relay server's push message.
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#include <cerrno>
#include <cstring>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "platform/base/crypto.h"

#define CLOG(ctx, lvl, ...) vtl_log_write((ctx)->side, (lvl), __FILE__, __LINE__, __VA_ARGS__)

// Zero or a negative value in the setter brings back this default of 8 MiB.
static std::atomic<int> g_maxPayload{8 << 20};
void vtl_vtltp_set_max_payload(int bytes) { g_maxPayload = bytes > 0 ? bytes : (8 << 20); }
int vtl_vtltp_get_max_payload() { return g_maxPayload; }

// The size field counts the head as well as the body, and the reader relies on that when it works
// out the body length. The stream id keeps only its low 16 bits.
int vtl_vtltp_write_trunk_head(uint8_t* out, int cap, int streamId, int encrypted, int64_t trunkSize) {
  if (cap < kVtltpTrunkHead || trunkSize < kVtltpTrunkHead || trunkSize > kVtltpTrunkLimit) return -1;
  out[0] = 1;
  out[1] = kVtltpTrunkHead;
  vtl_put_u16(out + 2, uint32_t(streamId));
  out[4] = encrypted ? 1 : 0;
  vtl_put_u24(out + 5, uint32_t(trunkSize));
  return kVtltpTrunkHead;
}

// Returns the head's size, 0 while more bytes are needed, or -1 for a malformed head. The size
// comes from the peer's second byte, so a longer head is accepted: with 12 there, the reader waits
// for 12 bytes and the body starts at offset 12.
int vtl_vtltp_read_trunk_head(const uint8_t* data, int len, vtl_vtltp_trunk_head* h) {
  if (len < 2) return 0;
  int headSize = data[1];
  if (headSize < kVtltpTrunkHead) return -1;
  if (len < headSize) return 0;
  h->version = data[0];
  h->headSize = headSize;
  h->streamId = int(vtl_get_u16(data + 2));
  h->encrypted = data[4];
  h->trunkSize = int(vtl_get_u24(data + 5));
  // A trunk shorter than its own head would give the caller a negative body length.
  if (h->trunkSize < headSize) return -1;
  return headSize;
}

// This head goes in front of a trunk while `sendForwardHead` is set. Its length field also covers
// the four bytes of the relay session behind it, so a trunk of 108 bytes is announced as 112. The
// bytes 1, 9, 1, 0 are the ones procUnit looks for on the way in.
int vtl_vtltp_write_forward_head(uint8_t* out, int cap, int64_t trunkSize, uint32_t relaySession) {
  if (cap < kVtltpForwardHead || trunkSize + 4 > 0xFFFFFFFFLL) return -1;
  out[0] = 1;
  out[1] = 9;
  out[2] = 1;
  out[3] = 0;
  vtl_put_u32(out + 4, uint32_t(trunkSize + 4));
  vtl_put_u32(out + 8, relaySession);
  return kVtltpForwardHead;
}

// ---- life cycle ---------------------------------------------------------------------------------------

vtl_vtltp_ctx* vtl_vtltp_create(int side, vtl_sock* base, int encryptType, int connId, int connSerial, vtl_conn* conn,
                                const uint8_t* privKey, int privLen, const uint8_t* pubKey, int pubLen) {
  void* mem = VTL_CALLOC(sizeof(vtl_vtltp_ctx));
  if (!mem) {
    vtl_log_write(side, VTL_LOG_ERROR, __FILE__, __LINE__,
                  "create vtltp context failed, alloc context memory failed, conn=%d", connId);
    return nullptr;
  }
  // The object is built inside memory from the SDK pool, so vtl_vtltp_destroy has to run the
  // destructor by hand and then release the block with VTL_FREE.
  auto* ctx = new (mem) vtl_vtltp_ctx();
  ctx->side = side;
  ctx->connId = connId;
  ctx->connSerial = connSerial;
  ctx->conn = conn;
  ctx->maxTrunk = kVtltpDefaultMaxTrunk;
  ctx->encryptType = encryptType;
  ctx->encryptOn = encryptType != 0;
  ctx->readSocket = 1;
  const char* failure = nullptr;
  do {
    // Both keys are copied, so the caller may release its own buffers after this call.
    if (privLen > 0 && privKey) {
      ctx->privKey = static_cast<uint8_t*>(VTL_MALLOC(size_t(privLen)));
      if (!ctx->privKey) break;
      memcpy(ctx->privKey, privKey, size_t(privLen));
      ctx->privLen = privLen;
    }
    if (pubLen > 0 && pubKey) {
      ctx->pubKey = static_cast<uint8_t*>(VTL_MALLOC(size_t(pubLen)));
      if (!ctx->pubKey) break;
      memcpy(ctx->pubKey, pubKey, size_t(pubLen));
      ctx->pubLen = pubLen;
    }
    if (vtl_vtltp_socket_init(&ctx->sock, connId, side, base, kVtltpSocketBuffer, kVtltpSocketBuffer) != 0) {
      failure = "create vtltp context failed, init vtltp socket failed, conn=%d";
      break;
    }
    if (!(ctx->sockLock = vtl_mutex_create())) {
      failure = "create vtltp context failed, create vtltp socket lock failed, conn=%d";
      break;
    }
    ctx->streams = vtl_idtable_create(int(sizeof(vtl_vtltp_stream)), kVtltpStreamReuseMs);
    ctx->streamLock = vtl_mutex_create();
    // Streams 0 and 1 exist from the start, and creation fails without them. Streams with other
    // ids are made when their first trunk arrives.
    if (!ctx->streams || !ctx->streamLock || !vtl_vtltp_alloc_stream(ctx, 0) || !vtl_vtltp_alloc_stream(ctx, 1)) {
      failure = "create vtltp context failed, create stream pool failed, conn=%d";
      break;
    }
    if (vtl_vtltp_send_queue_init(&ctx->queue, connId) != 0) {
      failure = "create vtltp context failed, init send queue failed, conn=%d";
      break;
    }
    if (!(ctx->queueLock = vtl_mutex_create())) {
      failure = "create vtltp context failed, create send queue lock failed, conn=%d";
      break;
    }
    ctx->rpcs = vtl_array_create(int(sizeof(vtl_vtltp_rpc*)), 8);
    if (!ctx->rpcs || !(ctx->rpcLock = vtl_mutex_create())) {
      failure = "create vtltp context failed, create rpc lock failed, conn=%d";
      break;
    }
    // The timers start now, so the silence limit in vtl_vtltp_trans_proc counts from creation and
    // not from the first byte received.
    vtl_time_mark(&ctx->keepaliveTimer);
    vtl_time_mark(&ctx->lastRecv);
    vtl_time_mark(&ctx->statusTimer);
    ctx->keepaliveId = tv::randomU32();
    return ctx;
  } while (false);
  // Every failed step ends here with the context partly built. vtl_vtltp_destroy copes with that
  // because it tests the tables, the queue, the locks and the buffers before it releases them; a
  // step added above needs the same test there.
  if (failure) CLOG(ctx, VTL_LOG_ERROR, failure, connId);
  vtl_vtltp_destroy(ctx);
  return nullptr;
}

// Drops the calls and the streams but keeps the sockets, the send queue and the keys, so the
// context itself stays allocated. The calls are ended before the stream lock is taken.
void vtl_vtltp_reset(vtl_vtltp_ctx* ctx) {
  if (!ctx) return;
  vtl_vtltp_rpc_scan(ctx, 1, VTL_ERR_ABORT);
  if (ctx->streamLock) {
    vtl_mutex_lock(ctx->streamLock);
    vtl_vtltp_free_all_streams(ctx);
    vtl_mutex_unlock(ctx->streamLock);
  }
}

// No other thread may still use the context: the streams are freed here without their lock, and
// the memory goes at the end. Calls and streams are ended first, while the locks still exist, and
// the locks are destroyed after the socket state.
void vtl_vtltp_destroy(vtl_vtltp_ctx* ctx) {
  if (!ctx) return;
  if (ctx->rpcs && ctx->rpcLock) vtl_vtltp_rpc_scan(ctx, 1, VTL_ERR_ABORT);
  if (ctx->streams) {
    vtl_vtltp_free_all_streams(ctx);
    vtl_idtable_destroy(ctx->streams);
  }
  if (ctx->queue.items) vtl_vtltp_send_queue_destroy(&ctx->queue);
  vtl_vtltp_socket_destroy(&ctx->sock);
  if (ctx->rpcs) vtl_array_destroy(ctx->rpcs);
  for (vtl_mutex* m : {ctx->streamLock, ctx->queueLock, ctx->rpcLock, ctx->sockLock})
    if (m) vtl_mutex_destroy(m);
  for (uint8_t* p : {ctx->encIn, ctx->encOut, ctx->decBuf, ctx->privKey, ctx->pubKey})
    if (p) VTL_FREE(p);
  if (ctx->user) {
    memset(ctx->user, 0, strlen(ctx->user));
    VTL_FREE(ctx->user);
  }
  if (ctx->password) {
    memset(ctx->password, 0, strlen(ctx->password));
    VTL_FREE(ctx->password);
  }
  memset(ctx->sessionKey, 0, sizeof ctx->sessionKey);
  ctx->~vtl_vtltp_ctx();
  VTL_FREE(ctx);
}

// `accepting` keeps this side from starting keep-alive exchanges; it only answers them. The state
// has to leave VTLTP_STATE_IDLE, or vtl_vtltp_proc_recv_data would not parse anything.
int vtl_vtltp_start_accept(vtl_vtltp_ctx* ctx) {
  ctx->accepting = 1;
  ctx->state = VTLTP_STATE_ACCEPTING;
  return 0;
}

// The lock covers only the read of the pointer, which a switch to peer-to-peer can replace. The
// caller gets no reference of its own.
vtl_sock* vtl_vtltp_recv_sock(vtl_vtltp_ctx* ctx) {
  vtl_mutex_lock(ctx->sockLock);
  vtl_sock* s = ctx->sock.recvSock;
  vtl_mutex_unlock(ctx->sockLock);
  return s;
}

// Outgoing bytes can wait in two places: the rest of a trunk the socket took in part, and chunks
// still in the queue. The two locks are taken one after the other and never nested.
int vtl_vtltp_want_write(vtl_vtltp_ctx* ctx) {
  vtl_mutex_lock(ctx->sockLock);
  int pending = vtl_vtltp_socket_has_pending(&ctx->sock);
  vtl_mutex_unlock(ctx->sockLock);
  if (pending) return 1;
  vtl_mutex_lock(ctx->queueLock);
  int queued = !vtl_vtltp_send_queue_empty(&ctx->queue);
  vtl_mutex_unlock(ctx->queueLock);
  return queued;
}

// ---- sending --------------------------------------------------------------------------------------------

int vtl_vtltp_send_trunk(vtl_vtltp_ctx* ctx, int streamId, int force, const uint8_t* p1, int l1, void* o1,
                         const uint8_t* p2, int l2, void* o2, int encrypt) {
  // The body comes in up to two pieces, either of which may be empty, so a queued chunk made of
  // two parts needs no joining when it goes out plain.
  if (l1 < 0 || l2 < 0) return VTL_ERR_PARAM;
  int64_t body = int64_t(l1) + l2;
  // Until a session key is agreed nothing can be encrypted (the handshake's own commands go plain).
  bool enc = ctx->encryptOn && ctx->keyLen > 0 && encrypt && body > 0;
  // Held from encryption to the send, because `encIn` and `encOut` are shared by all senders and
  // trunks must not mix on the socket. switchSendPath calls in here with the lock already held, so
  // the mutex has to be recursive.
  vtl_mutex_lock(ctx->sockLock);
  int result;
  do {
    int64_t trunkSize;
    if (enc) {
      int maxTrunk = ctx->maxTrunk;
      // The buffers follow `maxTrunk`, so the first encrypted trunk after
      // vtl_vtltp_set_max_trunk_size reallocates both.
      if (ctx->encCap != maxTrunk || !ctx->encIn || !ctx->encOut) {
        auto* a = static_cast<uint8_t*>(VTL_REALLOC(ctx->encIn, size_t(maxTrunk)));
        // Each new pointer is stored at once, even if the other allocation fails: after a
        // successful realloc the old pointer is no longer valid.
        if (a) ctx->encIn = a;
        auto* b = static_cast<uint8_t*>(VTL_REALLOC(ctx->encOut, size_t(maxTrunk)));
        if (b) ctx->encOut = b;
        if (!a || !b) {
          result = VTL_ERR_NOMEM;
          break;
        }
        ctx->encCap = maxTrunk;
      }
      if (body > ctx->encCap) {
        result = VTL_ERR_PARAM;
        break;
      }
      // The cipher needs one contiguous input. Only a body with two non-empty pieces is copied
      // together; a single piece is read where it lies.
      const uint8_t* in = p1;
      if (l1 > 0 && l2 > 0) {
        memcpy(ctx->encIn, p1, size_t(l1));
        memcpy(ctx->encIn + l1, p2, size_t(l2));
        in = ctx->encIn;
      } else if (l1 == 0) {
        in = p2;
      }
      int n = vtl_conn_encrypt(ctx->side, VTL_CRYPT_AES, ctx->sessionKey, ctx->keyLen, in, int(body), ctx->encOut,
                               ctx->encCap);
      if (n <= 0) {
        CLOG(ctx, VTL_LOG_ERROR, "send vtltp trunk failed, encrypt error, conn=%d, ret=%d", ctx->connId, n);
        result = VTL_ERR;
        break;
      }
      // The head announces the length of the cipher text, which can differ from the length of the
      // body.
      trunkSize = int64_t(n) + kVtltpTrunkHead;
    } else {
      trunkSize = body + kVtltpTrunkHead;
    }
    uint8_t fwd[kVtltpForwardHead];
    uint8_t head[kVtltpTrunkHead];
    vtl_iovec v[4];
    // Owners are set only for the caller's own pieces. The entries for the heads and the cipher
    // text stay null, as those bytes live on this stack or in the shared buffer.
    void* owners[4] = {nullptr, nullptr, nullptr, nullptr};
    int n = 0;
    if (ctx->sendForwardHead) {
      int r = vtl_vtltp_write_forward_head(fwd, sizeof fwd, trunkSize, ctx->relaySession);
      if (r < 0) {
        CLOG(ctx, VTL_LOG_ERROR, "write forward header failed, conn=%d, ret=%d", ctx->connId, r);
        result = VTL_ERR_SERIAL;
        break;
      }
      v[n++] = {fwd, kVtltpForwardHead};
    }
    int r = vtl_vtltp_write_trunk_head(head, sizeof head, streamId, enc ? 1 : 0, trunkSize);
    if (r < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "write vtltp trunk header failed, conn=%d, ret=%d", ctx->connId, r);
      result = VTL_ERR_SERIAL;
      break;
    }
    v[n++] = {head, kVtltpTrunkHead};
    if (enc) {
      v[n++] = {ctx->encOut, int(trunkSize - kVtltpTrunkHead)};
    } else {
      if (l1 > 0) {
        owners[n] = o1;
        v[n++] = {p1, l1};
      }
      if (l2 > 0) {
        owners[n] = o2;
        v[n++] = {p2, l2};
      }
    }
    // The send loop in writeHalf reads a positive result as sent, zero as a reason to end its
    // pass, and a negative one as an error.
    result = vtl_vtltp_socket_send(&ctx->sock, v, owners, n, force);
    if (result < 0) CLOG(ctx, VTL_LOG_ERROR, "send vtltp trunk failed, conn=%d, ret=%d", ctx->connId, result);
  } while (false);
  vtl_mutex_unlock(ctx->sockLock);
  return result;
}

// A command is a 16-bit code and at most 126 bytes of arguments, sent on stream 0. It is forced
// and never encrypted, so it works before a session key exists. Positive results are folded to 0.
int vtl_vtltp_send_trunk_cmd(vtl_vtltp_ctx* ctx, int cmd, const uint8_t* args, int len) {
  if (len < 0 || len + 2 > 128) return VTL_ERR;
  uint8_t body[128];
  vtl_put_u16(body, uint32_t(cmd));
  if (len > 0) memcpy(body + 2, args, size_t(len));
  int r = vtl_vtltp_send_trunk(ctx, 0, 1, body, len + 2, nullptr, nullptr, 0, nullptr, 0);
  return r < 0 ? r : 0;
}

int vtl_vtltp_send_keepalive(vtl_vtltp_ctx* ctx, uint64_t t1, uint64_t t2, uint32_t msgId) {
  uint8_t a[20];
  vtl_put_u64(a, t1);
  vtl_put_u64(a + 8, t2);
  vtl_put_u32(a + 16, msgId);
  return vtl_vtltp_send_trunk_cmd(ctx, VTLTP_TRUNK_KEEPALIVE, a, 20);
}

int vtl_vtltp_send_switch(vtl_vtltp_ctx* ctx) {
  CLOG(ctx, VTL_LOG_INFO, "send switch conn cmd, conn=%d", ctx->connId);
  return vtl_vtltp_send_trunk_cmd(ctx, VTLTP_TRUNK_SWITCH, nullptr, 0);
}

int vtl_vtltp_set_max_trunk_size(vtl_vtltp_ctx* ctx, int size) {
  // The head's length field has three bytes: a larger maximum could not be framed.
  if (size < 64 || size > kVtltpTrunkLimit) return VTL_ERR_PARAM;
  // This value sets both the largest chunk that writeHalf takes from the queue and the size of the
  // encryption buffers.
  ctx->maxTrunk = size;
  uint8_t a[4];
  vtl_put_u32(a, uint32_t(size));
  CLOG(ctx, VTL_LOG_INFO, "send set max trunk size cmd, conn=%d, max_trunk_size=%d", ctx->connId, size);
  int r = vtl_vtltp_send_trunk_cmd(ctx, VTLTP_TRUNK_SET_MAX, a, 4);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "send set max trunk cmd failed, conn=%d, size=%d, ret=%d", ctx->connId, size, r);
    return r;
  }
  CLOG(ctx, VTL_LOG_INFO, "set max trunk size to %d, conn=%d", size, ctx->connId);
  return 0;
}

// ---- switch to a peer-to-peer socket --------------------------------------------------------------------

static int switchSendPath(vtl_vtltp_ctx* ctx) {
  // The marker, the move of the send path and the end of forward heads happen under one hold of the
  // socket lock, so that no trunk of another thread lands behind the marker on the old path.
  vtl_mutex_lock(ctx->sockLock);
  // The marker goes out while `sendForwardHead` is still unchanged, because it is the last trunk
  // on the old path and must be framed like those before it.
  if (vtl_vtltp_send_switch(ctx) < 0) {
    vtl_mutex_unlock(ctx->sockLock);
    CLOG(ctx, VTL_LOG_ERROR, "switch to p2p conn failed, send trunk command failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  int r = vtl_vtltp_socket_switch_send(&ctx->sock);
  if (r == 0) ctx->sendForwardHead = 0;
  vtl_mutex_unlock(ctx->sockLock);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "switch to p2p conn failed, switch send socket failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  // From here on this side sends on the new socket. Receiving moves separately, when the peer's
  // own marker arrives in onSwitch.
  ctx->switched = 1;
  return 0;
}

// With `wait` set, only the new socket is registered here, and the send path moves once the peer's
// marker has come in. With `wait` zero, the marker goes out and the send path moves at once. In
// both cases onSwitch completes the change.
int vtl_vtltp_switch_p2p(vtl_vtltp_ctx* ctx, vtl_sock* p2p, int wait) {
  vtl_mutex_lock(ctx->sockLock);
  int r = vtl_vtltp_socket_begin_switch(&ctx->sock, p2p);
  vtl_mutex_unlock(ctx->sockLock);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "switch to p2p conn failed, begin switch socket failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  ctx->waitPeerSwitch = wait;
  if (!wait) return switchSendPath(ctx);
  return 0;
}

// Handles the peer's marker, the last trunk on the old receive path. The order matters: receiving
// moves first, then the worker is bound to the new socket, then a waiting side moves its send
// path, and only with both directions moved is the switch ended and the connection told.
static int onSwitch(vtl_vtltp_ctx* ctx) {
  vtl_mutex_lock(ctx->sockLock);
  // Saved before the move replaces it, as the worker needs the old socket to unbind.
  vtl_sock* oldRecv = ctx->sock.recvSock;
  int r = vtl_vtltp_socket_switch_recv(&ctx->sock);
  // Tells the parse loop to stop after this trunk, since the rest of its buffer belongs to the old
  // path.
  if (r == 0) ctx->recvSwitched = 1;
  vtl_sock* newSock = ctx->sock.newSock;
  vtl_mutex_unlock(ctx->sockLock);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "switch to p2p conn failed, switch recv socket failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  // From now on procUnit expects bare trunks, with no forward heads or relay messages around them.
  ctx->expectServerHeads = 0;
  // The worker polls the new receive socket from now on, and the old one no more.
  if (ctx->conn && vtl_conn_worker_update(ctx->conn, oldRecv, newSock) < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "switch to p2p conn failed, bind new recv socket failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  if (ctx->waitPeerSwitch && switchSendPath(ctx) < 0) return VTL_ERR;
  vtl_mutex_lock(ctx->sockLock);
  vtl_vtltp_socket_end_switch(&ctx->sock);
  vtl_mutex_unlock(ctx->sockLock);
  if (ctx->conn) vtl_conn_on_p2p_switched(ctx->conn, 0);
  return 0;
}

// ---- reading ----------------------------------------------------------------------------------------------

static int procTrunkCmd(vtl_vtltp_ctx* ctx, const uint8_t* body, int len) {
  if (len < 2) {
    CLOG(ctx, VTL_LOG_ERROR, "read trunk cmd type failed, conn=%d, ret=%d", ctx->connId, VTL_ERR);
    return VTL_ERR;
  }
  int cmd = int(vtl_get_u16(body));
  const uint8_t* a = body + 2;
  int alen = len - 2;
  switch (cmd) {
    case VTLTP_TRUNK_KEEPALIVE: {
      if (alen < 16) {
        CLOG(ctx, VTL_LOG_ERROR, "read keep alive command args failed, conn=%d, ret=%d", ctx->connId, VTL_ERR);
        return VTL_ERR;
      }
      uint64_t t1 = vtl_get_u64(a);
      uint64_t t2 = vtl_get_u64(a + 8);
      // The message id is optional: a peer that sends only the two times is answered with id 0.
      uint32_t id = alen >= 20 ? vtl_get_u32(a + 16) : 0;
      int64_t now = vtl_time_ms();
      vtl_time_mark(&ctx->lastRecv);
      // Three messages let both sides measure the round trip. A sends (1000, 0); B, whose clock
      // shows 5000, answers (5000, 1000); A receives that at 1040, logs 40 ms and sends (0, 5000).
      // B then measures against 5000 and, as the first value is 0, sends nothing more. Each side
      // subtracts only its own times, so the clocks need not agree.
      if (t1 != 0 && t2 == 0) return vtl_vtltp_send_keepalive(ctx, uint64_t(now), t1, id);
      if (t2 != 0) {
        CLOG(ctx, VTL_LOG_DEBUG, "recv keep alive command, conn=%d, msg_id=%u, ping=%lldms", ctx->connId, id,
             (long long)(uint64_t(now) - t2));
        if (t1 != 0) return vtl_vtltp_send_keepalive(ctx, 0, t1, id);
      }
      return 0;
    }
    case VTLTP_TRUNK_SET_MAX: {
      if (alen < 4) {
        CLOG(ctx, VTL_LOG_ERROR, "read set max trunk size command args failed, conn=%d, ret=%d", ctx->connId, VTL_ERR);
        return VTL_ERR;
      }
      uint32_t size = vtl_get_u32(a);
      // A trunk can never be longer than its 3-byte length field: a larger announcement is refused.
      if (size > uint32_t(kVtltpTrunkLimit)) {
        CLOG(ctx, VTL_LOG_ERROR,
             "reset max trunk size failed, realloc block recv buffer failed, conn=%d, max_trunk_size=%u", ctx->connId,
             size);
        return VTL_ERR;
      }
      // The buffer being parsed may be the socket's own: it grows after this pass, never under the parser.
      int need = int(size) + 64;
      // Of several announcements in one pass the largest wins. The 64 extra bytes leave room for a
      // forward head before the trunk: 65536 asks for 65600.
      if (need > ctx->pendingRecvCap) ctx->pendingRecvCap = need;
      return 0;
    }
    case VTLTP_TRUNK_SWITCH:
      return onSwitch(ctx);
    default:
      // An unknown command is skipped and does not end the session.
      CLOG(ctx, VTL_LOG_WARNING, "unknown trunk cmd type, conn=%d, cmd=%d", ctx->connId, cmd);
      return 0;
  }
}

// A relay server's notice that this relay session ran out of its allowed duration.
static int procMtsMessage(vtl_vtltp_ctx* ctx, const uint8_t* data, int bodyLen) {
  // A message that cannot be parsed is only logged. The caller ignores the result and consumes the
  // unit either way, so a bad notice does not stop the trunks behind it.
  auto* n = VTL_PB_UNPACK(vtlpmts__adkp__push_msg_to_sdkntfy, data, bodyLen);
  if (!n) {
    CLOG(ctx, VTL_LOG_ERROR, "received push msg from mts, but parse failed");
    return 0;
  }
  CLOG(ctx, VTL_LOG_NOTIFY, "tcp receive push msg from mts=%s, over relay conn duration limited", "");
  Vtlpmts__Adkp__PushMsgToSDKResp resp = VTLPMTS__ADKP__PUSH_MSG_TO_SDKRESP__INIT;
  resp.has_msg_id = 1;
  resp.msg_id = n->msg_id;
  resp.has_session_id = 1;
  resp.session_id = n->session_id;
  resp.has_resp_code = 1;
  // Only a notice for this context's own session sets `relayLimited`, which makes
  // vtl_vtltp_trans_proc return an error later. A notice for another session is answered with an
  // error code and changes nothing here.
  if (n->session_id == ctx->relaySession) {
    ctx->relayLimited = 1;
    resp.resp_code = VTLPMTS__BASE__RESP_CODE__RC_SUCCESS;
  } else {
    resp.resp_code = VTLPMTS__BASE__RESP_CODE__RC_ALLOCATE_SESSION_ERROR;
  }
  VTL_PB_FREE(vtlpmts__adkp__push_msg_to_sdkntfy, n);
  uint8_t out[256];
  size_t len = protobuf_c_message_get_packed_size(&resp.base);
  if (len + 8 > sizeof out) {
    CLOG(ctx, VTL_LOG_ERROR, "tcp write mts push msg resp failed");
    return 0;
  }
  out[0] = 1;
  out[1] = 4;
  out[2] = 5;
  out[3] = 2;
  // The length counts the body alone, without these eight bytes; the incoming notice is measured
  // the same way in procUnit.
  vtl_put_u32(out + 4, uint32_t(len));
  protobuf_c_message_pack(&resp.base, out + 8);
  vtl_mutex_lock(ctx->sockLock);
  int r = ctx->sock.sendSock ? vtl_sock_send(ctx->sock.sendSock, out, int(len) + 8, 100) : -1;
  vtl_mutex_unlock(ctx->sockLock);
  // A failed answer is logged but does not end the session.
  if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "tcp send mts push msg resp failed");
  return 0;
}

// One unit from the front of `data`: >0 consumed, 0 incomplete, <0 error.
static int procUnit(vtl_vtltp_ctx* ctx, uint8_t* data, int len) {
  // Holds the size of a forward head taken off the front. It counts as consumed only together with
  // its trunk: while the trunk is incomplete the result is 0, and the next pass parses the same
  // forward head again.
  int skipped = 0;
  if (ctx->expectServerHeads) {
    if (len < 9) return 0;
    if (data[0] != 1) {
      CLOG(ctx, VTL_LOG_ERROR,
           "vtl vtltp read data, unknown msg, conn=%d, data[0]=%x, data[1]=%x, data[2]=%x, data[3]=%x", ctx->connId,
           data[0], data[1], data[2], data[3]);
      return VTL_ERR;
    }
    if (data[1] == 4 && data[2] == 5 && data[3] == 3) {
      // An announced body of 50 bytes makes a unit of 58. The sum is done in 64 bits because the
      // length comes from the peer and may use all 32.
      int64_t unit = 8 + int64_t(vtl_get_u32(data + 4));
      if (unit > len) {
        // A unit larger than the receive buffer could never become complete, so it is an error and
        // not a reason to wait.
        if (unit > ctx->sock.recvCap) return VTL_ERR;
        CLOG(ctx, VTL_LOG_DEBUG,
             "vtl vtltp read data, not a complete msg, conn=%d, data_size=%d, header+header.body_length=%lld",
             ctx->connId, len, (long long)unit);
        return 0;
      }
      procMtsMessage(ctx, data + 8, int(unit - 8));
      return int(unit);
    }
    if (data[1] == 9 && data[2] == 1 && data[3] == 0) {
      if (len < kVtltpForwardHead) return 0;
      skipped = kVtltpForwardHead;
      data += skipped;
      len -= skipped;
    } else {
      CLOG(ctx, VTL_LOG_ERROR,
           "vtl vtltp read data, unknown msg, conn=%d, data[0]=%x, data[1]=%x, data[2]=%x, data[3]=%x", ctx->connId,
           data[0], data[1], data[2], data[3]);
      return VTL_ERR;
    }
  }
  vtl_vtltp_trunk_head h{};
  int hr = vtl_vtltp_read_trunk_head(data, len, &h);
  if (hr < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "parse vtltp trunk header failed, conn=%d, header.header_size=%d, header.trunk_size=%d",
         ctx->connId, len >= 2 ? data[1] : 0, len >= 8 ? int(vtl_get_u24(data + 5)) : 0);
    return VTL_ERR_PARSE;
  }
  // Nothing has changed up to here, so an incomplete trunk can be parsed again from its first
  // byte. `h.trunkSize` is filled in only when `hr` is positive, hence the order of the tests.
  if (hr == 0 || len < h.trunkSize) return 0;
  uint8_t* body = data + h.headSize;
  int bodyLen = h.trunkSize - h.headSize;
  if (h.encrypted) {
    // An encrypted trunk that arrives before a key is agreed, or with encryption off, cannot be
    // read and ends the parsing.
    if (!ctx->encryptOn || ctx->keyLen <= 0) {
      CLOG(ctx, VTL_LOG_ERROR, "decrypt vtltp trunk data failed, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    if (ctx->decCap < bodyLen + 8192) {
      // Rounds down to a multiple of 8192 and adds 16384, which leaves more than 8192 bytes spare:
      // a body of 10000 gives 24576. Slightly larger trunks later on need no new allocation.
      int newCap = bodyLen / 8192 * 8192 + 16384;
      auto* nb = static_cast<uint8_t*>(VTL_REALLOC(ctx->decBuf, size_t(newCap)));
      if (!nb) {
        CLOG(ctx, VTL_LOG_ERROR, "realloc decrypt buffer failed, conn=%d", ctx->connId);
        return VTL_ERR_NOMEM;
      }
      ctx->decBuf = nb;
      ctx->decCap = newCap;
    }
    int n = vtl_conn_decrypt(ctx->side, VTL_CRYPT_AES, ctx->sessionKey, ctx->keyLen, body, bodyLen, ctx->decBuf,
                             ctx->decCap);
    if (n < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "decrypt vtltp trunk data failed, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    // The plain text lies in a buffer that the next encrypted trunk overwrites, so handlers must
    // be done with it, or have copied it, when they return.
    body = ctx->decBuf;
    bodyLen = n;
  }
  int r;
  // Stream 0 carries trunk commands. Any other id belongs to a stream, which is created if this is
  // the first trunk to name it.
  if (h.streamId != 0) {
    // What the stream's message tells the application runs once the stream lock is let go.
    vtl_conn_callout_scope calls;
    vtl_mutex_lock(ctx->streamLock);
    auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, h.streamId));
    if (!st) st = vtl_vtltp_alloc_stream(ctx, h.streamId);
    if (!st) {
      CLOG(ctx, VTL_LOG_ERROR, "alloc stream context failed, conn=%d, stream=%d", ctx->connId, h.streamId);
      r = VTL_ERR_CONTEXT;
    } else {
      r = vtl_vtltp_stream_proc_data(st, body, bodyLen);
    }
    vtl_mutex_unlock(ctx->streamLock);
  } else {
    r = procTrunkCmd(ctx, body, bodyLen);
  }
  if (r < 0) return r;
  return h.trunkSize + skipped;
}

int vtl_vtltp_proc_recv_data(vtl_vtltp_ctx* ctx, uint8_t* buf, int filled, int* consumedOut) {
  int consumed = 0;
  int result = 0;
  // Handles as many whole units as the buffer holds; a partial one at the end stays for the next
  // pass. A handler may put the state back to idle, which stops the loop. After an error, the
  // units before it still count as consumed.
  while (consumed < filled && ctx->state != VTLTP_STATE_IDLE) {
    int r = procUnit(ctx, buf + consumed, filled - consumed);
    if (r < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "vtltp read data failed, conn=%d, ret=%d, errno=%d", ctx->connId, r, errno);
      result = r;
      break;
    }
    if (r == 0) break;
    consumed += r;
    // A switch replaced the receive path: the old path's bytes behind the switch are not kept.
    if (ctx->recvSwitched) {
      ctx->recvSwitched = 0;
      // The count measured bytes of the old path. Left as it was, readHalf would apply it to the
      // socket state that is in place after the switch.
      consumed = 0;
      break;
    }
  }
  *consumedOut = consumed;
  return result;
}

// Receives, parses, then consumes. Parsing runs without the socket lock, so other threads can send
// meanwhile, and handlers take the lock themselves when they answer.
static int readHalf(vtl_vtltp_ctx* ctx) {
  uint8_t* buf = nullptr;
  int filled = 0;
  int got;
  if (ctx->readSocket) {
    vtl_mutex_lock(ctx->sockLock);
    got = vtl_vtltp_socket_recv(&ctx->sock, &buf, &filled);
    vtl_mutex_unlock(ctx->sockLock);
    if (got < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "recv data failed, conn=%d, ret=%d, ec=%d, em=%s", ctx->connId, got, errno,
           strerror(errno));
      return VTL_ERR_RECV;
    }
  } else {
    // A cleared flag skips the receive for one pass, so that bytes already in the buffer are
    // parsed; the flag then sets itself again.
    ctx->readSocket = 1;
    buf = ctx->sock.recvBuf;
    filled = ctx->sock.recvFilled;
    got = filled;
  }
  if (got <= 0) return 0;
  vtl_time_mark(&ctx->lastRecv);
  int consumed = 0;
  int result = vtl_vtltp_proc_recv_data(ctx, buf, filled, &consumed);
  vtl_mutex_lock(ctx->sockLock);
  vtl_vtltp_socket_consume(&ctx->sock, consumed);
  // Becomes 1 when the buffer has grown, -1 when that failed, and stays 0 when the capacity was
  // enough.
  int grow = 0;
  int need = ctx->pendingRecvCap;
  ctx->pendingRecvCap = 0;
  if (need > 0 && vtl_vtltp_socket_recv_capacity(&ctx->sock) < need) {
    grow = vtl_vtltp_socket_grow_recv(&ctx->sock, need) == 0 ? 1 : -1;
  }
  vtl_mutex_unlock(ctx->sockLock);
  // Marked a second time so that long-running handlers do not count as silence from the peer.
  vtl_time_mark(&ctx->lastRecv);
  if (grow > 0)
    CLOG(ctx, VTL_LOG_INFO, "recv set max trunk size command, realloc block recv buffer, conn=%d, max_trunk_size=%d",
         ctx->connId, need - 64);
  if (grow < 0) {
    CLOG(ctx, VTL_LOG_ERROR,
         "reset max trunk size failed, realloc block recv buffer failed, conn=%d, max_trunk_size=%d", ctx->connId,
         need - 64);
    return VTL_ERR;
  }
  return result;
}

int vtl_vtltp_read_pass(vtl_vtltp_ctx* ctx) { return readHalf(ctx); }

// Sends until the queue is empty or the socket takes no more; both return 0. A flush result of 0
// ends the pass before a new chunk is taken.
static int writeHalf(vtl_vtltp_ctx* ctx) {
  // Bytes of a trunk the socket took only in part go out as soon as it is writable again.
  vtl_mutex_lock(ctx->sockLock);
  int f = vtl_vtltp_socket_flush(&ctx->sock);
  vtl_mutex_unlock(ctx->sockLock);
  if (f < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "vtltp write data failed, conn=%d, ret=%d, errno=%d", ctx->connId, f, errno);
    return f;
  }
  if (f == 0) return 0;
  for (;;) {
    vtl_vtltp_chunk c{};
    // The queue lock is held only to pick a chunk and later to report on it, not during the send,
    // so other threads can add data while the socket is busy.
    vtl_mutex_lock(ctx->queueLock);
    int parts = vtl_vtltp_send_queue_next(&ctx->queue, ctx->maxTrunk, &c);
    vtl_mutex_unlock(ctx->queueLock);
    if (parts == 0) return 0;
    // Services 1 to 5 always go plain; 0 or 6 ask for encryption, which still takes effect only
    // once a session key exists.
    int encrypt = !(c.serviceId >= 1 && c.serviceId <= 5);
    int r = vtl_vtltp_send_trunk(ctx, c.streamId, 0, static_cast<const uint8_t*>(c.part[0].data), c.part[0].len,
                                 c.owner[0], parts > 1 ? static_cast<const uint8_t*>(c.part[1].data) : nullptr,
                                 parts > 1 ? c.part[1].len : 0, parts > 1 ? c.owner[1] : nullptr, encrypt);
    int streamId = 0, serviceId = 0;
    vtl_vtltp_done_cb done = nullptr;
    vtl_mutex_lock(ctx->queueLock);
    // The queue learns the outcome in every case, also after a failed send, and hands back the
    // callback to run.
    int finished = vtl_vtltp_send_queue_done(&ctx->queue, r > 0, &streamId, &serviceId, &done);
    vtl_mutex_unlock(ctx->queueLock);
    // Called after the queue lock is released, so the callback may queue more data without
    // blocking on a lock its own thread holds.
    if (finished && done) done(ctx->connId, streamId, serviceId);
    if (r == 0) return 0;
    if (r < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "send trunk failed, conn=%d", ctx->connId);
      CLOG(ctx, VTL_LOG_ERROR, "vtltp write data failed, conn=%d, ret=%d, errno=%d", ctx->connId, r, errno);
      return r;
    }
  }
}

int vtl_vtltp_flush_queue(vtl_vtltp_ctx* ctx) { return writeHalf(ctx); }

// One pass: read, write, then the timers. A negative result from any step ends the pass at once,
// so the later checks do not run.
int vtl_vtltp_trans_proc(vtl_vtltp_ctx* ctx, int readable, int writable, int* writePending) {
  if (readable) {
    int r = readHalf(ctx);
    if (r < 0) return r;
  }
  if (writable) {
    int r = writeHalf(ctx);
    if (r < 0) return r;
    if (writePending) *writePending = 0;
  }
  // Tested after the write half, so this pass can still send queued data before the session ends.
  if (ctx->relayLimited) return VTL_ERR;
  if (vtl_sock_get_type(ctx->sock.recvSock) == VTL_SOCK_RUDP && vtl_time_elapsed(&ctx->statusTimer, 5000) != 0)
    CLOG(ctx, VTL_LOG_DEBUG, "udt status monitor, conn=%d, sending buf data = %d, recving buf data = %d", ctx->connId,
         vtl_sock_rudp_send_pending(ctx->sock.sendSock), vtl_sock_rudp_recv_pending(ctx->sock.recvSock));
  // Received data of any kind resets this clock, not just keep-alives. With one exchange started
  // every 10 seconds, several can be lost before 30 seconds of silence end the session.
  if (vtl_time_since(ctx->lastRecv) >= 30000) {
    CLOG(ctx, VTL_LOG_ERROR, "keepalive timeout, conn=%d", ctx->connId);
    return VTL_ERR_TIMEOUT;
  }
  // Only the side that did not accept starts the exchange, and its answers keep both clocks fresh.
  if (!ctx->accepting && vtl_time_elapsed(&ctx->keepaliveTimer, 10000) != 0) {
    uint32_t id = ctx->keepaliveId + 1;
    ctx->keepaliveId = id;
    // The zero in second place marks the first of the three messages, the one the peer answers
    // with its own time.
    int r = vtl_vtltp_send_keepalive(ctx, uint64_t(vtl_time_ms()), 0, id);
    if (r < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "send keepalive command failed, conn=%d, ret=%d", ctx->connId, r);
      return r;
    }
  }
  // Pending calls are checked about once a second, so a timeout can be noticed that much late.
  if (vtl_time_since(ctx->lastRpcScan) > 1000) {
    vtl_time_mark(&ctx->lastRpcScan);
    vtl_vtltp_rpc_scan(ctx, 0, VTL_ERR_TIMEOUT);
  }
  return 0;
}
