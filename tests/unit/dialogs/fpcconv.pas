{ Test oracle: Free Pascal's own converters between the text and binary
  form-design formats, used to check formc byte for byte.
    fpcconv t2r IN.txt OUT.res    text -> resource header + binary stream
    fpcconv r2t IN.res OUT.txt    resource -> text }
program fpcconv;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var
  src, dst: TFileStream;
begin
  if ParamCount <> 3 then
  begin
    WriteLn(StdErr, 'usage: fpcconv t2r|r2t IN OUT');
    Halt(2);
  end;
  src := TFileStream.Create(ParamStr(2), fmOpenRead);
  dst := TFileStream.Create(ParamStr(3), fmCreate);
  try
    if ParamStr(1) = 't2r' then
      ObjectTextToResource(src, dst)
    else if ParamStr(1) = 'r2t' then
      ObjectResourceToText(src, dst)
    else
      Halt(2);
  finally
    dst.Free;
    src.Free;
  end;
end.
