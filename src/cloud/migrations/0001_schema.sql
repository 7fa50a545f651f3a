-- The owners, their shops (branches), the PCs paired with each shop and
-- what those PCs push. Every table a shop owns has shop_id first in its
-- primary key and in its indexes, so the records can later be spread over
-- several servers by shop without changing this schema. Two small tables
-- are also looked up by a hash alone, before any shop is known: a device
-- by its token, a pairing code by itself; each has a unique index on the
-- hash.
--
-- Secrets are never stored: passwords as Argon2id strings, tokens and
-- pairing codes as their SHA-256.

CREATE TABLE accounts (
  account_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email text NOT NULL UNIQUE,  -- lower case
  password_hash text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE shops (
  shop_id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
  account_id bigint NOT NULL REFERENCES accounts (account_id),
  name text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX shops_account ON shops (account_id);

-- A code lives 15 minutes and is used once. Codes are looked up by their
-- hash alone (the PC knows no shop yet), so the hash is unique.
CREATE TABLE pairing_codes (
  shop_id text NOT NULL REFERENCES shops (shop_id),
  code_hash bytea NOT NULL,
  expires_at timestamptz NOT NULL,
  used_at timestamptz,
  created_at timestamptz NOT NULL,
  PRIMARY KEY (shop_id, code_hash)
);
CREATE UNIQUE INDEX pairing_codes_hash ON pairing_codes (code_hash);

-- One PC's token for one shop. Pairing the shop again retires the tokens
-- before it (REPLACED); the owner may revoke one (REVOKED).
CREATE TABLE devices (
  shop_id text NOT NULL REFERENCES shops (shop_id),
  token_hash bytea NOT NULL,
  fingerprint text NOT NULL,
  device_name text NOT NULL,
  os text NOT NULL,
  app_version text NOT NULL,
  paired_at timestamptz NOT NULL,
  retired_at timestamptz,
  retired_reason text CHECK (retired_reason IN ('REPLACED', 'REVOKED')),
  last_push_at timestamptz,
  PRIMARY KEY (shop_id, token_hash),
  CHECK ((retired_at IS NULL) = (retired_reason IS NULL))
);
CREATE UNIQUE INDEX devices_token ON devices (token_hash);

-- Each record as last pushed (newest "at" wins), whole, with the columns
-- the owner's console filters on taken out of a repair's JSON (NULL for
-- the settings, or where the record has no such value).
CREATE TABLE records (
  shop_id text NOT NULL,
  kind text COLLATE "C" NOT NULL,
  local_id text COLLATE "C" NOT NULL,
  at timestamptz NOT NULL,
  deleted boolean NOT NULL,
  data jsonb NOT NULL,
  received_at timestamptz NOT NULL,
  ref text,
  status text,
  customer_phone text,
  customer_name text,
  technician text,
  price bigint,
  paid bigint,
  created_at timestamptz,
  updated_at timestamptz,
  PRIMARY KEY (shop_id, kind, local_id)
);
CREATE INDEX records_ref ON records (shop_id, ref);
CREATE INDEX records_status ON records (shop_id, status, updated_at);
CREATE INDEX records_customer_phone ON records (shop_id, customer_phone);
CREATE INDEX records_created ON records (shop_id, created_at);
CREATE INDEX records_technician ON records (shop_id, technician, created_at);

-- Items that can never be stored, kept aside with the reason so that they
-- never block a shop's queue. The same item sent again is kept once.
CREATE TABLE rejected (
  shop_id text NOT NULL,
  rejected_id bigint GENERATED ALWAYS AS IDENTITY,
  received_at timestamptz NOT NULL,
  reason text NOT NULL,
  kind text,
  local_id text,
  item text NOT NULL,
  item_hash bytea NOT NULL,
  PRIMARY KEY (shop_id, rejected_id)
);
CREATE UNIQUE INDEX rejected_item ON rejected (shop_id, item_hash);

-- Fixed windows of attempts per key ("pair:" and the address, ...), shared
-- by every instance of the service.
CREATE TABLE rate_limits (
  key text PRIMARY KEY,
  window_start timestamptz NOT NULL,
  hits integer NOT NULL
);
CREATE INDEX rate_limits_window ON rate_limits (window_start);
