-- wrk script: POSTs a URL-encoded form to /ocr and counts answers with "code":1.
--   BENCH_BODY_FILE  the form body (default: a tiny b64 picture, English)
--   BENCH_LIMIT      stop each thread after this many answers (default: run for wrk's -d)
local body_file = os.getenv("BENCH_BODY_FILE")
local limit = tonumber(os.getenv("BENCH_LIMIT") or "0")

wrk.method = "POST"
wrk.path = "/ocr"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
if body_file then
  local f = assert(io.open(body_file, "rb"))
  wrk.body = f:read("*a")
  f:close()
else
  wrk.body = "lang=en-US&b64=QUJD"
end

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  ok = 0
  bad = 0
end

function response(status, headers, body)
  if status == 200 and body:sub(1, 9) == '{"code":1' then
    ok = ok + 1
  else
    bad = bad + 1
  end
  if limit > 0 and ok + bad >= limit then
    wrk.thread:stop()
  end
end

function done(summary, latency, requests)
  local o, b = 0, 0
  for _, t in ipairs(threads) do
    o = o + t:get("ok")
    b = b + t:get("bad")
  end
  local e = summary.errors
  io.write(string.format("BENCH ok=%d bad=%d errors=%d rps=%.1f p50_ms=%.3f p99_ms=%.3f\n",
    o, b, e.connect + e.read + e.write + e.status + e.timeout,
    summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
